#pragma once

#include <QString>
#include <QStringList>

// A room's exam times as the room prints show them. A room usually has one
// or two; one that gathers many (a room kept for late entries, a room number
// reused on several days) lists the first few and says how many there are,
// so that the header keeps its size and the table its place on the page.
//
// The sign-in sheet and the door list say it differently on purpose: the
// sheet is read at the desk, so its times run on in one paragraph of body
// type beside the room; the door list is read from two metres, so each time
// has a line of its own in large type, and only a few lines fit above the
// table. Both take which times are listed from the same rule.
namespace examtimetext {

// The sign-in sheet's line: "考试时间：a；b", "考试时间：a；…；f 等 8 种", or a
// dash for a room without any.
QString sheetLine(const QStringList& times);

// The door list's lines, one a time; the last says how many there are in
// all when not every one is listed. None for a room without times.
QStringList doorLines(const QStringList& times);

}  // namespace examtimetext

#pragma once

#include <span>

// The admission ticket page as the table of print steps it is made of.

enum class StepAction { StartJob, Font, Write, EndJob };

// The value a written line ends with, after its fixed text.
enum class Particular { None, Date, Name, IdNumber, AdmissionNumber, ExamTime, Room, Seat };

struct PrintStep {
    StepAction action;
    int x = 0;
    int y = 0;
    const char16_t* text = u"";  // a written line's fixed text
    Particular particular = Particular::None;
    int fontSize = 0;            // font rows only
    const char16_t* fontFace = u"";
};

std::span<const PrintStep> ticketSteps();

namespace ticket_text {
inline constexpr const char16_t* kTitle = u"准 考 证";
extern const char16_t* const kRuleLine;   // 83 "="
extern const char16_t* const kBlankLine;  // 83 spaces
inline constexpr const char16_t* kNoticeHeading = u"考生须知";
}  // namespace ticket_text

#pragma once

#include "platform/PrintService.h"

#include <span>

// The admission ticket page as the list of print steps it is made of.

enum class StepAction { StartJob, Font, Write, EndJob };

// The value a written line ends with, after its fixed text.
enum class Particular { None, Date, Name, IdNumber, AdmissionNumber, ExamTime, Room, Seat };

struct PrintStep {
    int number;
    StepAction action;
    int x = 0;
    int y = 0;
    const char* text = "";           // a written line's fixed text
    Particular particular = Particular::None;
    int fontSize = 0;                // font rows only
    const char* fontFace = "";
};

std::span<const PrintStep> ticketSteps();

// The job the ticket is printed with: ask the user for the printer, portrait,
// high resolution, A4.
inline const JobOptions kTicketJob{true, false, 2, 0};

namespace ticket_text {
inline constexpr const char* kTitle = "准 考 证";
extern const char* const kRuleLine;   // 83 "="
extern const char* const kBlankLine;  // 83 spaces
inline constexpr const char* kNoticeHeading = "考生须知";
}  // namespace ticket_text

// The wizard's three message boxes. Captions are the shell's title followed by " Error",
// " Message" or " Question" ("Error", "Message", "Question" while no shell exists); the owner is
// the wizard's window when there is one. Any thread may call them: a box asked for by another
// thread is shown by the GUI thread while the caller waits for the answer (gui_thread_call.hpp).
#pragma once

#include <string>

// Extra style of question_box: the second button (No) is the default answer.
inline constexpr unsigned mb_defbutton2 = 0x100;

// OK and the error icon; the text is traced verbatim at level 3 after the box closes.
void error_box(std::string text);
// OK and the information icon; the text is traced verbatim at level 3 after the box closes.
void message_box(std::string text);
// Yes and No with the question icon; true exactly when Yes was chosen. Without mb_defbutton2
// Yes is the default answer. Escape and the close box answer No. Called from another thread
// after the wizard's window has closed, the answer is No.
bool question_box(std::string text, unsigned extra_style = 0);

// The caption of a box of that kind ("Error", "Message", "Question"): the shell's title, a blank
// and the kind, or the kind alone without a shell.
std::string gui_box_caption(const char* kind);

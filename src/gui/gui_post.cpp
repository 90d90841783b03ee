#include "gui/gui_post.hpp"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

namespace {
char hand_over_token;
}

void gui_detail::hand_over_begin() {
    __tsan_release(&hand_over_token);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
}

void gui_detail::hand_over_end() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }

void gui_detail::hand_over_received() { __tsan_acquire(&hand_over_token); }
#else
void gui_detail::hand_over_begin() {}
void gui_detail::hand_over_end() {}
void gui_detail::hand_over_received() {}
#endif

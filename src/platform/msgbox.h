// The engine's five message boxes: printf-style text (cut at 1023 bytes on a character
// boundary), captioned with the main window's title, owned by the main window.
#pragma once
#include <cstdarg>

#define VELMAR_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Retry/Cancel with the error icon: returns on Retry; Cancel runs the exit hook and ends the
// program with exit code -1.
void error_box_retry(const char* fmt, ...) VELMAR_PRINTF(1, 2);
// OK with the error icon; the error hook runs first.
void error_box(const char* fmt, ...) VELMAR_PRINTF(1, 2);
// OK with the exclamation icon.
void warning_box(const char* fmt, ...) VELMAR_PRINTF(1, 2);
// OK without icon.
void info_box(const char* fmt, ...) VELMAR_PRINTF(1, 2);
// Yes/No with the question icon: 1 for Yes, else 0.
int question_box(const char* fmt, ...) VELMAR_PRINTF(1, 2);

// The text a box shows for a format and its arguments: at most 1023 bytes, never ending in
// half a double-byte character.
void msgbox_format(char out[1024], const char* fmt, va_list ap) VELMAR_PRINTF(2, 0);

// System requests: menu and key commands that reach the scripts between passes.
//
// Minimal stand-in: nothing is ever pending; the requests arrive with their own module.
#pragma once

// The busy notice of an open script menu section.
void request_notify_busy();
// Carries out the pending request between passes; nonzero when a save load was started.
int request_execute();
// Whether a request of that code may be raised now (1), and raising it.
int request_try(int code);
void request_post(int code);
// Engine reset: no request pending, current or in an open script section, none arrived.
void request_reset();
// A save load begins: the open script section and the current code cleared, the click areas
// that the section put aside freed.
void request_section_clear();
// The code of the request being carried out; 0 none.
int request_current();
// Drops the pending request.
void request_clear();

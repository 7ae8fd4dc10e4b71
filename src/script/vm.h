// The interpreter's main loop and state: passes over all script threads, the state word of
// the thread being executed, the restart target, calls from native code into script functions.
#pragma once
#include <cstdint>

#include "platform/runmode.h"

// State word of the thread being executed; its turn ends as soon as it is nonzero.
enum : int {
  VM_CONTINUE = 0, VM_YIELD = 1, VM_LOAD = 2, VM_THREAD_ENDED = 4, VM_RESTART = 5,
};
extern int vm_state;

// Runs passes until a save is to be loaded (2) or the game restarts from the start object (5).
int vm_run();
// One pass (tests): the result of vm_run when it ends the loop, else 0.
int vm_pass();
// Sets vm_state and returns n.
int vm_state_set(int n);

// The object the restart loop loads next instead of the start object (empty: none); the
// script-jump built-in sets it.
void vm_restart_target_set(const char* name);
const char* vm_restart_target_get();
void vm_restart_target_clear();

// The next 16-bit operand at the current frame's ip; ip advances by 2.
uint16_t vm_read_u16();

// Calls a script function on the current thread with the argc values already pushed (first
// argument last); it runs when the thread is resumed and leaves its result on the caller's stack.
void vm_call_func(uint32_t key, int argc);

// Epilogue of built-ins that manage the stack: keeps the value at top - 1 as the one result at
// mark (discard 0), or removes everything from mark up (discard 1).
void vm_unwind(int32_t mark, int32_t top, int discard);

// Requests the end of every running thread; vm_state becomes 4.
void threads_end_all();

// The return-to-title command: asks, and on Yes makes vm_run return 5 after its request step.
void return_to_title();

// Switches full screen directly, or lets the script decide (system requests 92 and 93) when
// the setting "IGNORESCREENMODE" is set.
void fullscreen_switch(int on);

// Frames that came due since start (the frame-wait built-in watches it).
uint32_t vm_frame_counter();
// Makes the next frame due at once.
void vm_force_frame();

// At program exit: writes the read marks, the system file and the grown glyph caches, and
// resets the sound.
void vm_shutdown();

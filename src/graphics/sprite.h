// Sprites and the cell maps of frame composition: the operations start-up and the restart loop
// call.
//
// Minimal stand-in: there are no sprites and no cell maps yet.
#pragma once

// Marks every sprite as kept: it survives later script resets.
void sprite_keep_all();
// After the interpreter returns: a screen-page cell map that is not kept loses one reference.
void frame_screen_map_release();

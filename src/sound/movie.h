// Movies: the operation the return to the title and the requests call.
//
// Minimal stand-in: no movie plays yet; playback arrives with the movie module.
#pragma once

// Stops every playing movie.
void movie_stop_all();
// Hides the movie windows while a script menu is shown, and shows them again.
void movie_windows_hide();
void movie_windows_show();

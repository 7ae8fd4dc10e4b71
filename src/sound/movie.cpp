// Movies (stand-in until movies are built; see movie.h).
#include "sound/movie.h"

void movie_stop_all() {}
void movie_windows_hide() {}
void movie_windows_show() {}

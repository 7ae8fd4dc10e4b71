// Fonts on FreeType, fontconfig and HarfBuzz (see font.h).
//
// Faces are found through a fontconfig configuration of the program's own (src/resources/
// fonts.conf, built into the program), so that the system's own font settings neither add
// nor remap faces. Glyphs are hinted by the TrueType interpreter of version 35 and rendered
// bilevel, as the engine's original platform drew text without antialiasing. Font files are
// opened once and shared by every font made from them; each font has its own size.
#include "host/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include "host/cp932.h"
#include "host/fs.h"

namespace {

const char kFontsConf[] =
#include "fonts_conf.inc"
    ;

// One font file's face, opened once.
struct SharedFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;   // for the vertical forms
  int upem = 1000;
  int win_ascent = 800;      // design units
  int win_descent = 200;
  int avg_width = 500;
  std::string family;        // UTF-8
};

bool started = false;
bool start_failed = false;
FcConfig* fc_config = nullptr;
FT_Library ft_library = nullptr;
// Faces stay open for the life of the process (the table is never destroyed, so that faces in
// use stay valid until the very end).
auto& faces = *new std::map<std::string, SharedFace*>;        // key: file path and index
std::map<std::string, SharedFace*> face_by_name;              // key: requested face + pitch
std::set<std::string> logged_unknown;
std::unordered_map<uint16_t, uint32_t> unicode_of;            // CP932 code -> code point

HostFontDouble double_cfg;
bool double_active = false;
int double_created = 0;
HostFontRequest double_last{};

bool start() {
  if (started) return !start_failed;
  started = true;
  start_failed = true;
  if (FT_Init_FreeType(&ft_library) != 0) return false;
  FT_UInt v35 = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(ft_library, "truetype", "interpreter-version", &v35);
  fc_config = FcConfigCreate();
  if (!fc_config) return false;
  if (!FcConfigParseAndLoadFromMemory(fc_config, reinterpret_cast<const FcChar8*>(kFontsConf),
                                      FcTrue)) {
    std::fprintf(stderr, "font: the font configuration could not be read\n");
  }
  FcConfigBuildFonts(fc_config);
  start_failed = false;
  return true;
}

// Family names compare as fontconfig compares them: letters without case, blanks ignored.
bool same_family(const char* a, const char* b) {
  auto squeeze = [](const char* s) {
    std::string out;
    for (; *s; ++s)
      if (*s != ' ') out += *s >= 'A' && *s <= 'Z' ? static_cast<char>(*s + 32) : *s;
    return out;
  };
  return squeeze(a) == squeeze(b);
}

SharedFace* open_face(const std::string& file, int index) {
  std::string key = file + "#" + std::to_string(index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  // A font is read from a regular file only: FreeType's open would wait on a FIFO.
  if (!hostfs_stat_host(file.c_str()).is_file) return nullptr;
  auto f = std::make_unique<SharedFace>();
  if (FT_New_Face(ft_library, file.c_str(), index, &f->ft) != 0) return nullptr;
  if (!FT_IS_SCALABLE(f->ft)) {
    FT_Done_Face(f->ft);
    return nullptr;
  }
  f->upem = f->ft->units_per_EM > 0 ? f->ft->units_per_EM : 1000;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    f->win_ascent = os2->usWinAscent;
    f->win_descent = os2->usWinDescent;
  } else {
    f->win_ascent = f->ft->ascender;
    f->win_descent = -f->ft->descender;
    if (f->win_ascent + f->win_descent <= 0) f->win_ascent = f->upem, f->win_descent = 0;
  }
  f->avg_width = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                           : f->upem / 2;
  f->family = f->ft->family_name ? f->ft->family_name : "";
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* hface = hb_face_create(blob, static_cast<unsigned>(index));
  f->hb = hb_font_create(hface);
  hb_face_destroy(hface);
  hb_blob_destroy(blob);
  SharedFace* out = f.release();
  faces.emplace(key, out);
  return out;
}

// The best face of the configuration for a family (UTF-8); when `exact`, only one that
// carries the family (after the configuration's own renames) is taken.
SharedFace* match_family(const std::string& family, bool exact) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(fc_config, pat, FcMatchPattern);
  FcChar8* wanted = nullptr;
  std::string target = family;
  if (FcPatternGetString(pat, FC_FAMILY, 0, &wanted) == FcResultMatch)
    target = reinterpret_cast<const char*>(wanted);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(fc_config, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return nullptr;
  bool carries = !exact;
  FcChar8* fam = nullptr;
  for (int i = 0; !carries && FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
    carries = same_family(reinterpret_cast<const char*>(fam), target.c_str()) ||
              same_family(reinterpret_cast<const char*>(fam), family.c_str());
  SharedFace* out = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (carries && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    out = open_face(reinterpret_cast<const char*>(file), index);
  }
  FcPatternDestroy(m);
  return out;
}

SharedFace* find_face(const HostFontRequest& req) {
  const char* name = req.face;
  if (*name == '@') ++name;
  bool variable = req.pitch_family == 2 || (req.pitch_family == 0 && req.width == 0);
  std::string key = std::string(name) + (variable ? "|v" : "|f");
  auto it = face_by_name.find(key);
  if (it != face_by_name.end()) return it->second;
  std::string family = cp932_to_utf8(name);
  SharedFace* f = *name ? match_family(family, true) : nullptr;
  if (!f) {
    if (logged_unknown.insert(name).second)
      std::fprintf(stderr, "font: no face \"%s\"; the IPA %s face serves it\n", family.c_str(),
                   variable ? "proportional" : "fixed-pitch");
    f = match_family(variable ? "IPAPGothic" : "IPAGothic", true);
    if (!f) f = match_family(variable ? "IPAPGothic" : "IPAGothic", false);
  }
  face_by_name[key] = f;
  return f;
}

// Code point of a CP932 character; 0 when it has none.
uint32_t code_point(const char* ch, int len) {
  uint16_t code = len == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(ch[0]) << 8 |
                                                   static_cast<uint8_t>(ch[1]))
                           : static_cast<uint8_t>(ch[0]);
  if (len == 1 && code < 0x80) return code;
  auto it = unicode_of.find(code);
  if (it != unicode_of.end()) return it->second;
  std::string u = cp932_to_utf8(std::string_view(ch, static_cast<size_t>(len)));
  uint32_t cp = 0;
  auto b = reinterpret_cast<const uint8_t*>(u.data());
  if (u.size() == 2 && (b[0] & 0xE0) == 0xC0) cp = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  else if (u.size() == 3 && (b[0] & 0xF0) == 0xE0)
    cp = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  else if (u.size() == 1) cp = b[0];
  if (cp == '?' && !(len == 1 && ch[0] == '?')) cp = 0;
  unicode_of.emplace(code, cp);
  return cp;
}

int round_div(int64_t a, int64_t b) { return static_cast<int>((a * 2 + b) / (b * 2)); }

}  // namespace

struct HostFont {
  HostFontRequest req{};
  SharedFace* face = nullptr;
  FT_Size size = nullptr;
  bool vertical = false;
  int ascent = 0;       // pixels from the cell top to the baseline
  int cell = 0;         // cell height in pixels
  std::unordered_map<uint16_t, int> extents;
  std::unordered_map<uint32_t, FT_UInt> vert_glyph;  // code point -> vertical form
};

HostFont* host_font_create(const HostFontRequest& req) {
  auto* font = new HostFont;
  font->req = req;
  font->req.face[sizeof font->req.face - 1] = 0;
  font->vertical = req.escapement == -900 || req.escapement == 2700;
  if (double_active) {
    ++double_created;
    double_last = font->req;
    font->cell = req.height < 0 ? -req.height : req.height;
    return font;
  }
  if (!start() || !(font->face = find_face(font->req)) ||
      FT_New_Size(font->face->ft, &font->size) != 0) {
    delete font;
    return nullptr;
  }
  const SharedFace& f = *font->face;
  int h = req.height == 0 ? 16 : req.height;
  int y_ppem = h > 0 ? round_div(int64_t(h) * f.upem, f.win_ascent + f.win_descent) : -h;
  int x_ppem = req.width > 0 ? round_div(int64_t(req.width) * f.upem, f.avg_width) : y_ppem;
  y_ppem = std::clamp(y_ppem, 1, 4096);
  x_ppem = std::clamp(x_ppem, 1, 4096);
  FT_Activate_Size(font->size);
  FT_Set_Pixel_Sizes(f.ft, static_cast<FT_UInt>(x_ppem), static_cast<FT_UInt>(y_ppem));
  font->ascent = round_div(int64_t(f.win_ascent) * y_ppem, f.upem);
  font->cell = h > 0 ? h : round_div(int64_t(f.win_ascent + f.win_descent) * y_ppem, f.upem);
  return font;
}

void host_font_free(HostFont* font) {
  if (!font) return;
  if (font->size) FT_Done_Size(font->size);
  delete font;
}

namespace {

int double_extent(const HostFont* font, int len) {
  int base = double_cfg.single_extent >= 0 ? double_cfg.single_extent
             : font->req.width > 0         ? font->req.width
                                           : font->cell / 2;
  if (len == 1) return base;
  return double_cfg.double_extent >= 0 ? double_cfg.double_extent : 2 * base;
}

// Loads the glyph of a character into the face's slot (hinted for bilevel output).
bool load_glyph(HostFont* font, const char* ch, int len, bool upright_form) {
  FT_Face ft = font->face->ft;
  FT_Activate_Size(font->size);
  uint32_t cp = code_point(ch, len);
  FT_UInt gi = 0;
  if (upright_form) {
    auto it = font->vert_glyph.find(cp);
    if (it != font->vert_glyph.end()) {
      gi = it->second;
    } else {
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf32(buf, &cp, 1, 0, 1);
      hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
      hb_buffer_guess_segment_properties(buf);
      hb_feature_t vert = {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START,
                           HB_FEATURE_GLOBAL_END};
      hb_shape(font->face->hb, buf, &vert, 1);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      if (n == 1) gi = info[0].codepoint;
      hb_buffer_destroy(buf);
      if (gi == 0) gi = FT_Get_Char_Index(ft, cp);
      font->vert_glyph.emplace(cp, gi);
    }
  } else {
    gi = FT_Get_Char_Index(ft, cp);
  }
  return FT_Load_Glyph(ft, gi, FT_LOAD_TARGET_MONO) == 0;
}

}  // namespace

int host_font_extent(HostFont* font, const char* ch, int len) {
  if (!font || len < 1 || len > 2) return 0;
  if (double_active || !font->face) return double_extent(font, len);
  uint16_t code = len == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(ch[0]) << 8 |
                                                   static_cast<uint8_t>(ch[1]))
                           : static_cast<uint8_t>(ch[0]);
  auto it = font->extents.find(code);
  if (it != font->extents.end()) return it->second;
  int adv = load_glyph(font, ch, len, false)
                ? static_cast<int>((font->face->ft->glyph->advance.x + 32) >> 6)
                : 0;
  font->extents.emplace(code, adv);
  return adv;
}

void host_font_draw(HostFont* font, const char* ch, int len, int x, int y, uint8_t* bits,
                    int stride, int w, int h) {
  if (!font || !bits || len < 1 || len > 2) return;
  auto plot = [&](int px, int py) {
    if (px >= 0 && py >= 0 && px < w && py < h) bits[static_cast<intptr_t>(py) * stride + px] = 0;
  };
  int adv = host_font_extent(font, ch, len);
  if (double_active || !font->face) {
    // A box: the advance along the writing direction, the cell across it.
    int x0 = font->vertical ? x - font->cell : x - adv / 2;
    int y0 = font->vertical ? y - adv / 2 : y;
    int bw = font->vertical ? font->cell : adv, bh = font->vertical ? adv : font->cell;
    for (int r = std::max(0, y0); r < std::min(h, y0 + bh); ++r)
      for (int c = std::max(0, x0); c < std::min(w, x0 + bw); ++c) plot(c, r);
    return;
  }
  bool upright = font->vertical && len == 2;
  if (!load_glyph(font, ch, len, upright)) return;
  FT_GlyphSlot g = font->face->ft->glyph;
  if (FT_Render_Glyph(g, FT_RENDER_MODE_MONO) != 0 || g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
    return;
  const FT_Bitmap& bm = g->bitmap;
  // Pixel (u, v) of the glyph in its horizontal cell: u from the pen, v from the cell top.
  int u0 = g->bitmap_left, v0 = font->ascent - g->bitmap_top;
  int pen_x, top_y;
  if (!font->vertical) {
    pen_x = x - adv / 2;
    top_y = y;
  } else {
    // Upright: the cell stands centred in the column and along the advance.
    pen_x = x - font->cell / 2 - adv / 2;
    top_y = y - font->cell / 2;
  }
  for (unsigned r = 0; r < bm.rows; ++r) {
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      if (!(row[c >> 3] & (0x80 >> (c & 7)))) continue;
      int u = u0 + static_cast<int>(c), v = v0 + static_cast<int>(r);
      if (font->vertical && !upright)
        plot(x - 1 - v, y - adv / 2 + u);  // on its side: the cell top faces right
      else
        plot(pen_x + u, top_y + v);
    }
  }
}

const char* host_font_family(const HostFont* font) {
  if (!font) return "";
  if (!font->face) return "box";
  return font->face->family.c_str();
}

bool host_font_add_file(const char* path) {
  if (!start() || !path || !hostfs_stat_host(path).is_file) return false;
  if (!FcConfigAppFontAddFile(fc_config, reinterpret_cast<const FcChar8*>(path))) return false;
  face_by_name.clear();  // a new face may now answer a name that fell back before
  return true;
}

void host_font_double_on(const HostFontDouble& cfg) {
  double_cfg = cfg;
  double_active = true;
  double_created = 0;
  double_last = HostFontRequest{};
}
void host_font_double_off() { double_active = false; }
int host_font_double_creates() { return double_created; }
const HostFontRequest& host_font_double_last_request() { return double_last; }

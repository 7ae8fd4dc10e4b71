// The built-in key table: completeness by area, unique keys and names, sample keys, lookups.
#include "script/builtin_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(BuiltinTable, CountsPerArea) {
  struct { BuiltinArea area; int count; } const expected[] = {
      {BuiltinArea::objects, 6},           {BuiltinArea::events, 5},
      {BuiltinArea::errors, 2},            {BuiltinArea::engine, 46},
      {BuiltinArea::save_data, 1},         {BuiltinArea::system_file, 2},
      {BuiltinArea::requests, 2},          {BuiltinArea::save_dialog, 3},
      {BuiltinArea::msgbox_number, 29},    {BuiltinArea::strings, 25},
      {BuiltinArea::vars_files_registry, 17}, {BuiltinArea::system, 33},
      {BuiltinArea::save_slots, 18},       {BuiltinArea::pictures, 1},
      {BuiltinArea::picture_formats, 1},   {BuiltinArea::pages, 14},
      {BuiltinArea::pixels, 21},           {BuiltinArea::screen, 6},
      {BuiltinArea::sprites, 25},          {BuiltinArea::frames, 3},
      {BuiltinArea::display, 2},           {BuiltinArea::sprite_animation, 15},
      {BuiltinArea::fonts, 8},             {BuiltinArea::glyph_cache, 1},
      {BuiltinArea::messages, 21},         {BuiltinArea::backlog, 18},
      {BuiltinArea::sound, 91},            {BuiltinArea::movies, 11},
      {BuiltinArea::input, 10},            {BuiltinArea::click_areas, 13},
      {BuiltinArea::settings, 24},         {BuiltinArea::config_dialogs, 8},
      {BuiltinArea::mahjong_generator, 3}, {BuiltinArea::mahjong, 19},
      {BuiltinArea::mahjong_players, 8},
  };
  int total = 0;
  for (const auto& e : expected) {
    int n = 0;
    for (const BuiltinInfo& b : builtin_table()) n += b.area == e.area;
    EXPECT_EQ(n, e.count) << builtin_area_name(e.area);
    total += e.count;
  }
  EXPECT_EQ(total, 512);
  EXPECT_EQ(builtin_table().size(), 512u);
}

TEST(BuiltinTable, KeysAndNamesUniqueAndFindable) {
  std::set<uint32_t> keys;
  std::set<std::string> names;
  int stack = 0, wait = 0;
  for (size_t i = 0; i < builtin_table().size(); i++) {
    const BuiltinInfo& b = builtin_table()[i];
    EXPECT_TRUE(keys.insert(b.key).second) << b.name;
    EXPECT_TRUE(names.insert(b.name).second) << b.name;
    EXPECT_EQ(builtin_index(b.key), (int)i) << b.name;
    EXPECT_EQ(builtin_by_name(b.name), &b);
    stack += b.kind == BuiltinKind::stack;
    wait += b.kind == BuiltinKind::wait;
  }
  EXPECT_EQ(stack, 16);
  EXPECT_EQ(wait, 18);
}

TEST(BuiltinTable, SampleKeysAsListed) {
  struct { const char* name; uint32_t key; BuiltinModule module; BuiltinKind kind; } const cases[] = {
      {"call_object", 0xCD00D280, BuiltinModule::script, BuiltinKind::stack},
      {"load_library", 0x10DB0A43, BuiltinModule::script, BuiltinKind::stack},
      {"hook_call_thread", 0x29F1AC40, BuiltinModule::script, BuiltinKind::stack},
      {"system_end", 0x8D8FB32E, BuiltinModule::script, BuiltinKind::plain},
      {"time_wait", 0xCF35F0E3, BuiltinModule::script, BuiltinKind::wait},
      {"input_wait", 0x008ACBC0, BuiltinModule::script, BuiltinKind::wait},
      {"clock_speed_set", 0x806261CE, BuiltinModule::script, BuiltinKind::plain},
      {"clock_discount_frame", 0x42F6FDDF, BuiltinModule::script, BuiltinKind::plain},
      {"save_point", 0xF8004993, BuiltinModule::script, BuiltinKind::stack},
      {"get_time", 0x6584F13E, BuiltinModule::script, BuiltinKind::plain},
      {"cos%", 0x12877048, BuiltinModule::script, BuiltinKind::plain},
      {"msgbox_warning_retrycancel", 0x6E7F7FB7, BuiltinModule::script, BuiltinKind::plain},
      {"chr$", 0xCB8AB2A3, BuiltinModule::script, BuiltinKind::plain},
      {"text_file_read_line$", 0x6008BEBB, BuiltinModule::script, BuiltinKind::plain},
      {"noop_3", 0xEFD59130, BuiltinModule::script, BuiltinKind::plain},
      {"copy_slot", 0x490D6B50, BuiltinModule::script, BuiltinKind::plain},
      {"pic_is_exist", 0xD3C06820, BuiltinModule::graphics, BuiltinKind::plain},
      {"page_create", 0x83D81F59, BuiltinModule::graphics, BuiltinKind::plain},
      {"grp_copy", 0x56BBBA3A, BuiltinModule::graphics, BuiltinKind::plain},
      {"rgba", 0x54EF8174, BuiltinModule::graphics, BuiltinKind::plain},
      {"screen_zoom", 0x4FA8483F, BuiltinModule::graphics, BuiltinKind::plain},
      {"sprite_move_wait", 0x40258A56, BuiltinModule::graphics, BuiltinKind::wait},
      {"screen_freeze", 0xCF2B1E50, BuiltinModule::graphics, BuiltinKind::plain},
      {"window_len_y", 0x2BD1709D, BuiltinModule::graphics, BuiltinKind::plain},
      {"sprite_ymodify_get%", 0x42E41A6B, BuiltinModule::graphics, BuiltinKind::plain},
      {"fontout", 0x35A89417, BuiltinModule::text, BuiltinKind::plain},
      {"fontcache_load", 0x098399F2, BuiltinModule::text, BuiltinKind::plain},
      {"message_window_open", 0xA2743878, BuiltinModule::text, BuiltinKind::stack},
      {"message_cursor_y", 0x934D927B, BuiltinModule::text, BuiltinKind::plain},
      {"backlog_suppress_dec", 0x4133D7A9, BuiltinModule::text, BuiltinKind::plain},
      {"sound", 0xF62E3CA7, BuiltinModule::sound, BuiltinKind::plain},
      {"sound3_fadeout", 0x39AE7891, BuiltinModule::sound, BuiltinKind::plain},
      {"sound4_get_loop", 0x925B75D2, BuiltinModule::sound, BuiltinKind::plain},
      {"sound2_wait", 0x804FF66D, BuiltinModule::sound, BuiltinKind::wait},
      {"sound_file_exists", 0x649CFC79, BuiltinModule::sound, BuiltinKind::plain},
      {"voice_ch_wait", 0x8EB881EF, BuiltinModule::sound, BuiltinKind::wait},
      {"movie_wait", 0xF63CB36C, BuiltinModule::sound, BuiltinKind::wait},
      {"capslock_get", 0x929A367D, BuiltinModule::shell, BuiltinKind::plain},
      {"mouse_y", 0x72DB7ABF, BuiltinModule::shell, BuiltinKind::plain},
      {"mouse_events_poll", 0xAD0F8767, BuiltinModule::shell, BuiltinKind::stack},
      {"moji_speed_set", 0x6501CC30, BuiltinModule::shell, BuiltinKind::plain},
      {"voice_volume_set", 0x6EAEC2A0, BuiltinModule::shell, BuiltinKind::plain},
      {"config_dialog", 0x4EA2D1FC, BuiltinModule::shell, BuiltinKind::plain},
      {"mahjong_deal", 0x269BDA78, BuiltinModule::mahjong, BuiltinKind::plain},
      {"mahjong_own_draw", 0xD583668C, BuiltinModule::mahjong, BuiltinKind::plain},
  };
  for (const auto& c : cases) {
    const BuiltinInfo* b = builtin_by_name(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->key, c.key) << c.name;
    EXPECT_EQ(b->module, c.module) << c.name;
    EXPECT_EQ(b->kind, c.kind) << c.name;
    EXPECT_EQ(builtin_by_key(c.key), b) << c.name;
  }
}

TEST(BuiltinTable, UnknownLookups) {
  EXPECT_EQ(builtin_index(0), -1);
  EXPECT_EQ(builtin_by_key(0xFFFFFFFF), nullptr);
  EXPECT_EQ(builtin_by_key(0x11F91FD3), nullptr);  // a variable key, not a built-in
  EXPECT_EQ(builtin_by_name(nullptr), nullptr);
  EXPECT_EQ(builtin_by_name(""), nullptr);
  EXPECT_EQ(builtin_by_name("GRP_COPY"), nullptr);
  EXPECT_EQ(builtin_by_name("sound_"), nullptr);
}

}  // namespace

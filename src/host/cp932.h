// Code page 932 (Shift-JIS as Windows has it) text: conversion at the host boundary and the
// multibyte-aware helpers that engine text needs. Lead bytes are 0x81-0x9F and 0xE0-0xFC; the
// byte after a lead byte is a trail byte and is never looked at as a character of its own
// (trail bytes include 0x5C "\", 0x5B, 0x5F, 0x7C and the letters).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline bool cp932_is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Conversions through iconv "CP932". Invalid input bytes become '?'.
std::string cp932_to_utf8(std::string_view s);
std::string utf8_to_cp932(std::string_view s);
// The engine text of one of the program's own texts (UTF-8 in the source: messages, captions,
// formats), converted on its first use and kept for the life of the process.
const char* cp932_text(const char* utf8);

// ASCII-only case folding in place, skipping trail bytes.
void cp932_lower(char* s);
void cp932_upper(char* s);
void cp932_lower(std::string& s);
void cp932_upper(std::string& s);

// Character-boundary-safe searches; null when not found.
const char* cp932_strchr(const char* s, int c);
const char* cp932_strrchr(const char* s, int c);
const char* cp932_strstr(const char* s, const char* needle);

// Case-free compare (ASCII letters fold, multibyte characters compare by bytes); <0, 0, >0.
int cp932_casecmp(const char* a, const char* b);

// The components of a path split at "\" and "/" outside double-byte characters (a trail byte
// 0x5C is no separator); empty components are dropped.
std::vector<std::string> cp932_split_path(std::string_view path);

// Largest length <= max_bytes at which s (of length len) can be cut without splitting a
// double-byte character.
size_t cp932_cut(const char* s, size_t len, size_t max_bytes);

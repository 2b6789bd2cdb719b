// The small text routines the checks share: words of delimited lists, whole
// words, replacing and removing, the comment part of settings lines, digits,
// comma lists, shortened declaration numbers, code prefixes, and the search
// for a file in a folder tree. Also PollAbort, the message pump with the stop
// flag that every long loop calls.
//
// Texts are Windows-1251; positions count from 1. Upper-casing covers the
// Cyrillic letters (AnsiUpperCase).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text/listmatch.h"

namespace ferian {

class TRuntime;

// Processes every pending window message (the progress window's Cancel logic
// and timer may run here), then returns the stop flag CheckAborted, which a
// stop signal of a batch run sets as well (core/startup/stopsignal.h).
bool PollAbort(TRuntime& rt);

// ---- words ------------------------------------------------------------------

// Number of words: maximal runs of characters outside the delimiter set.
int CountWords(std::string_view text, const TCharSet& delims);

// Start (0-based) of word n (from 1) and the end of the word itself; false
// when n < 1 or the text has fewer than n words.
bool LocateWord(int n, std::string_view text, const TCharSet& delims, std::size_t& start, std::size_t& end);

// Whether GetWordAt keeps the delimiters that follow the word.
enum class TWordDelims { Keep, Strip };

// Word n (from 1) followed by all the delimiters up to the next word or the
// end; with Strip those trailing delimiters are removed. Empty when n < 1 or
// the text has fewer than n words.
std::string GetWordAt(int n, std::string_view text, const TCharSet& delims, TWordDelims trailing);

// Number of the first word equal to the word (both upper-cased); 0 when none.
int FindWordIndex(std::string_view text, std::string_view word, const TCharSet& delims);

// Whether the first occurrence of the word in the text (both upper-cased) stands
// alone: the text's start or end, or one of the characters  "!%(),-./:;?[\]
// and the blank at each side. Only that first occurrence is looked at.
bool ContainsWholeWord(std::string_view word, std::string_view text);

// ---- simple transformations -------------------------------------------------------

std::string UpperText(std::string_view text);  // Cyrillic included
std::string TrimText(std::string_view text);   // codes up to 32 removed at both ends

// Position of the first occurrence of sub beginning at or after start; -1 when
// start < 1, start lies beyond the end of the text, or there is none.
int PosFrom(std::string_view sub, std::string_view text, int start);

// Every character below code 32 becomes a blank; the result is trimmed.
std::string BlankControlChars(std::string_view text);
// Every occurrence (left to right, no overlap) removed; the result trimmed.
std::string RemoveSubstring(std::string_view text, std::string_view sub);
// All blanks removed; the result trimmed.
std::string RemoveBlanks(std::string_view text);
// Every occurrence of oldText replaced by newText; the result trimmed. With an
// empty text, old or new text, equal old and new texts, or no occurrence, the
// result is the trimmed text: this routine never deletes.
std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText);
// Every occurrence of each of the characters replaced by ch; the text unchanged
// when ch is itself one of them. No trimming.
std::string ReplaceCharsWith(std::string_view text, std::string_view chars, char ch);
// Every occurrence of ch removed.
std::string RemoveChar(std::string_view text, char ch);

// The part of a settings line before (after) its first ';', trimmed; the whole
// line trimmed when there is none.
std::string TextBeforeSemicolon(std::string_view line);
std::string TextAfterSemicolon(std::string_view line);

int CountChar(std::string_view text, char ch);
// Position of occurrence n of ch; 0 when there are fewer. n <= 0 gives the
// position of the last occurrence (0 when none).
int NthCharPos(std::string_view text, char ch, int n);
// n copies of ch; empty for n <= 0.
std::string RepeatChar(char ch, int n);
// Only the digits 0..9, in order.
std::string DigitsOnly(std::string_view text);

// ---- lists --------------------------------------------------------------------

// Empties the list and fills it with the items of a comma list: every item
// followed by a comma trimmed and upper-cased and added even when empty; the
// last item trimmed only and added only when not empty.
void SplitCommaList(std::string_view text, std::vector<std::string>& items);

// Appends each word of the text (separated by delim) that the list does not
// yet hold (ListMatch, all items, masks allowed) as delim + the trimmed word;
// a leading delim of the list is removed at the end.
void AddMissingWords(std::string_view text, std::string& list, char delim);

// ---- numbers and codes ----------------------------------------------------------

// With shorten set, a declaration number of three or more "/"-separated parts
// becomes part 1 "/" part 2 "/" part 3, part 2 of eight characters (YYYYMMDD)
// written as DDMMYY; further parts are dropped. Otherwise the number unchanged.
std::string ShortenRegNumber(bool shorten, std::string_view number);

// Whether one of the blank-separated items of the list begins with the code
// followed by "/" (for a three-character code also with its first two
// characters followed by "/"); items and code compared upper-cased.
bool HasCodePrefix(std::string_view code, std::string_view list);

// ---- references ------------------------------------------------------------------

// The title of a reference table in the declaration program's reference list
// (Refers.dat), found by the file's name without folder and extension, the
// list's names taken with or without theirs; empty when the list does not
// name it.
std::string GetReferenceTitle(const TRuntime& rt, std::string_view fileName);

// Whether a table of that file name belongs to the document under check
// (CheckState.CurrentDoc) or to one of its linked documents; false while no
// document is under check.
bool IsTableOpenInCheck(const TRuntime& rt, std::string_view fileName);

// ---- files --------------------------------------------------------------------------

// Whether FindFileInTree looks for the file in the top folder itself.
enum class TTreeTop { SkipFiles, TestFiles };

// Searches the folder's sub-folders (names not beginning with '.') for the
// file, depth first in name order; the folder's own files only with
// TestFiles (callers usually test the top folder themselves). File names are
// found without regard to case. On success foundFolder is the folder (ending
// with '/') that holds the file. Folders reached twice through links are
// searched once.
bool FindFileInTree(TTreeTop top, std::string_view folder, std::string& foundFolder,
                    std::string_view fileName);

}  // namespace ferian

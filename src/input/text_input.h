// Reading the text files of a model: whole lines, and material codes.
//
// ReadWholeLine reads one line of any length and gives it without its line
// end; a CR before the LF is dropped too, so files with CR LF line ends read
// exactly like files with LF line ends.  It returns false only at the end of
// the file with nothing read (a last line without a line end still counts).
//
// ReadCodeChar reads one material code from a code stream (the code blocks of
// the input file, a step code file): one character, whatever it is, then any
// amount of white space (blank, tab, LF, CR, vertical tab, form feed) is
// skipped.  It returns the character as an unsigned char value, or EOF when
// the stream has no character left.  The skip is what lets rows be written
// with or without blanks and with line breaks anywhere.
#pragma once

#include <cstdio>
#include <string>

// The white space skipped after a code (the C locale's isspace set).
inline bool IsCodeWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool ReadWholeLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// ReadWholeLine for at most `limit` characters: false at the end of the file
// with nothing read, and false with `tooLong` set when the line goes on
// beyond `limit` (the rest is not read).
inline bool ReadBoundedLine(std::FILE* f, std::string& line, std::size_t limit, bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() >= limit) {
            tooLong = true;
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

inline int ReadCodeChar(std::FILE* f)
{
    const int c = std::getc(f);
    if (c == EOF) return EOF;
    int next;
    while ((next = std::getc(f)) != EOF && IsCodeWhiteSpace(next)) {
    }
    if (next != EOF) std::ungetc(next, f);
    return c;
}

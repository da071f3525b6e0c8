// The RTF text reader.
#include "host/gui/rtf_reader.h"

#include <QString>
#include <QStringDecoder>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "host/gui/text.h"

namespace host {
namespace {

// Destinations whose content is not text.
const std::set<std::string>& SkippedDestinations() {
  static const std::set<std::string> skipped = {"fonttbl", "colortbl", "stylesheet", "info",
                                                "pict",    "header",   "footer",     "listtable",
                                                "listoverridetable", "generator"};
  return skipped;
}

// The state that a brace group inherits from the group around it and that ends with its closing
// brace.
struct GroupState {
  bool skip = false;  // inside a destination that is not text
  int unicode_fallback = 1;  // \ucN: characters that follow each \uN
};

// Walks the document once, byte by byte: braces push and pop group state, a backslash goes to
// Control, and other bytes go to Character, which adds to line_ unless the group is skipped.
// Paragraph moves line_ into lines_. The position is not rewound, so an instance serves for one
// call of Lines().
class Reader {
 public:
  explicit Reader(const std::string& rtf) : rtf_(rtf) {}

  std::vector<std::string> Lines() {
    groups_.push_back(GroupState{});
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_++];
      if (c == '{') {
        // Copying the enclosing state makes skipping reach nested groups: in {\fonttbl{\f0
        // Arial;}} the inner group is dropped too, and text resumes after the last brace.
        groups_.push_back(groups_.back());
      } else if (c == '}') {
        // The base state stays on the stack, so a surplus closing brace cannot leave
        // groups_.back() without an element.
        if (groups_.size() > 1) groups_.pop_back();
      } else if (c == '\\') {
        Control();
      } else if (c != '\r' && c != '\n') {
        Character(QChar::fromLatin1(c));
      }
    }
    // Text after the last paragraph mark still counts as a line; after a final \par, line_ is
    // empty and nothing is added.
    if (!line_.isEmpty()) EndLine();
    return lines_;
  }

 private:
  void Control() {
    if (pos_ >= rtf_.size()) return;
    const char c = rtf_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c))) return ControlWord();
    ++pos_;
    if (c == '\'') return HexByte();
    if (c == '*') return void(groups_.back().skip = true);
    if (c == '~') return Character(QChar(0x00A0));
    if (c == '\r' || c == '\n') return Paragraph();
    Character(QChar::fromLatin1(c));  // \\, \{, \} and the other symbols stand for themselves
  }

  void ControlWord() {
    std::string word;
    while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) word += rtf_[pos_++];
    bool has_number = false;
    bool negative = false;
    long number = 0;
    if (pos_ < rtf_.size() && rtf_[pos_] == '-') negative = true, ++pos_;
    while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) {
      // Further digits are consumed but no longer added, which keeps the number below 10,000,000
      // and clear of overflow.
      if (number < 1'000'000) number = number * 10 + (rtf_[pos_] - '0');
      has_number = true;
      ++pos_;
    }
    if (negative) number = -number;
    // One space only ends the control word and is not text; a second one would be.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;

    if (SkippedDestinations().count(word) != 0) {
      groups_.back().skip = true;
    } else if (word == "par" || word == "line") {
      Paragraph();
    } else if (word == "tab") {
      Character(QChar('\t'));
    } else if (word == "uc" && has_number) {
      groups_.back().unicode_fallback = static_cast<int>(number);
    } else if (word == "u" && has_number) {
      if (!groups_.back().skip) line_ += QChar(static_cast<char16_t>(number < 0 ? number + 0x10000 : number));
      fallback_left_ = groups_.back().unicode_fallback;
    }
  }

  void HexByte() {
    if (pos_ + 2 > rtf_.size()) return;
    const std::string hex = rtf_.substr(pos_, 2);
    pos_ += 2;
    bool ok = false;
    const int value = QString::fromLatin1(hex.c_str()).toInt(&ok, 16);
    if (!ok) return;
    const char byte = static_cast<char>(value);
    QStringDecoder windows1252("windows-1252");
    QString decoded = windows1252.isValid() ? windows1252.decode(QByteArrayView(&byte, 1)) : QString();
    // Byte 80 hex is the euro sign in Windows-1252 but a control character in Latin-1, which
    // serves only when the decoder gives nothing.
    Character(decoded.isEmpty() ? QChar::fromLatin1(byte) : decoded.front());
  }

  void Character(QChar c) {
    if (fallback_left_ > 0) {
      // The plain stand-in written after a \uN is not text of its own.
      --fallback_left_;
      return;
    }
    if (groups_.back().skip) return;
    line_ += c;
  }

  void Paragraph() {
    // A paragraph mark ends any fallback still owed, so the next line does not lose its first
    // characters.
    fallback_left_ = 0;
    if (groups_.back().skip) return;
    EndLine();
  }

  void EndLine() {
    lines_.push_back(ToStdString(line_));
    line_.clear();
  }

  const std::string& rtf_;
  std::size_t pos_ = 0;
  std::vector<GroupState> groups_;
  QString line_;
  std::vector<std::string> lines_;
  int fallback_left_ = 0;
};

}  // namespace

bool LooksLikeRtf(const std::string& contents) { return contents.rfind("{\\rtf", 0) == 0; }

std::vector<std::string> RtfTextLines(const std::string& rtf) { return Reader(rtf).Lines(); }

}  // namespace host

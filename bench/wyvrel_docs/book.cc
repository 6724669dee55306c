/*
 * Generates a book as WordprocessingML text and packs it into a minimal DOCX. Writer appends
 * paragraphs and tables until its sentence count reaches the target, drawing each sentence from a
 * word list or from those already written. One random generator drives the words, the repeats and
 * the run cuts, so adding or reordering a draw changes all the text after it.
 */
#include "book.h"

#include <fstream>
#include <random>
#include <vector>

#include "zip_package.h"

namespace bench {

namespace {

std::vector<std::string> Words() {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/american-english-huge");
  std::string line;
  while (std::getline(in, line) && words.size() < 60000) {
    bool plain = !line.empty();
    // Sentences go into the XML unescaped and are capitalised by ASCII offset, so a word may hold
    // nothing but a to z.
    for (unsigned char c : line) plain = plain && c >= 'a' && c <= 'z';
    if (plain) words.push_back(line);
  }
  // A dictionary that can't be opened ends the loop at once; the made-up words keep the list
  // non-empty for the modulo in Sentence.
  if (words.empty())
    for (int i = 0; i < 5000; ++i) words.push_back("word" + std::to_string(i));
  return words;
}

std::string Run(const std::string& text, bool bold) {
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A paragraph of the sentences, cut into three runs.
std::string Paragraph(const std::string& text, std::mt19937* rng) {
  // The cuts keep 0 <= a <= b <= size: for 100 bytes a is 0 to 50 and b is a to 100. A run may
  // therefore be empty, and a cut may fall inside a word.
  const size_t a = (*rng)() % (text.size() / 2 + 1), b = a + (*rng)() % (text.size() - a + 1);
  return "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>" + Run(text.substr(0, a), false) +
         Run(text.substr(a, b - a), true) + Run(text.substr(b), false) + "</w:p>";
}

std::string Cell(const std::string& text) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p>" + Run(text, false) +
         "</w:p></w:tc>";
}

class Writer {
 public:
  explicit Writer(long sentences) : target_(sentences) {}

  Book Make() {
    std::string body;
    for (long paragraph = 0; count_ < target_; ++paragraph) {
      // Paragraph indexes 19, 39, 59 and so on become tables. A table always takes four sentences,
      // so it can pass the target: with 96, nineteen paragraphs give 95 and the table brings 99.
      if (paragraph % 20 == 19) {
        body += "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid>";
        for (int r = 0; r < 2; ++r) {
          body += "<w:tr>";
          body += Cell(Sentence());
          body += Cell(Sentence());
          body += "</w:tr>";
        }
        body += "</w:tbl>";
        continue;
      }
      std::string text;
      for (int i = 0; i < 5 && count_ < target_; ++i) {
        if (i) text += ' ';
        text += Sentence();
      }
      body += Paragraph(text, &rng_);
    }
    Book book;
    // The count actually written, repeats included, which may exceed the target.
    book.sentences = count_;
    book.document_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>" + body + "<w:sectPr/></w:body></w:document>";
    const wyvrel::ZipParts parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats."
         "org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/></Types>"},
        {"word/document.xml", book.document_xml}};
    wyvrel::PackZip(parts, 6, &book.docx);
    return book;
  }

 private:
  std::string Sentence() {
    ++count_;
    // seen_ holds each generated sentence once, as repeats return before the push; the first
    // sentence can't be a repeat.
    if (!seen_.empty() && rng_() % 10 == 0) return seen_[rng_() % seen_.size()];
    std::string s;
    // Six to sixteen words.
    for (int n = 6 + rng_() % 11, i = 0; i < n; ++i)
      s.append(i ? " " : "").append(words_[rng_() % words_.size()]);
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    s += ".";
    seen_.push_back(s);
    return s;
  }

  const std::vector<std::string> words_ = Words();
  // The fixed seed gives the same book on every run with the same word list and target.
  std::mt19937 rng_{26};
  std::vector<std::string> seen_;
  long target_, count_ = 0;
};

}  // namespace

Book MakeBook(long sentences) { return Writer(sentences).Make(); }

}  // namespace bench

#pragma once

// A streaming reader of XMLTV guides: bytes in, channels and programmes out.
//
// It does no I/O of its own and holds at most a few fields of bounded size,
// whatever the document's size or line length: a guide of gigabytes is fed
// block by block. It reads the way people write guides, not only the way
// XML allows: a bare "&" stays an ampersand, HTML entities (&nbsp;,
// &eacute;) are letters, a field that is not UTF-8 is read as Windows-1252
// (or in the encoding the document declares), control characters are
// dropped, a programme not closed ends at the next one. What cannot be read
// is skipped and counted, never fatal. A document type's entity
// declarations are refused: no entity is ever expanded from the document,
// and nothing outside it is ever fetched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GuideChannel {
    std::string id;
    std::vector<std::string> displayNames;
};

// Whether the guide says a programme is shown for the first time: <new/>
// says so, <previously-shown> says it was shown before (<new/> wins when a
// guide gives both); most guides say neither.
enum class GuideAiring : int8_t { Unknown, New, Repeat };

struct GuideProgramme {
    std::string channel; // the <channel id> it belongs to
    std::string start, stop; // XMLTV times as written (core/GuideTime.h); stop may be empty
    std::string title, subTitle, description;
    std::vector<std::string> categories;
    std::string episode; // the episode number as shown: "onscreen" form, else the first given
    std::string episodeNumbers; // every <episode-num>, "system=value" lines
    GuideAiring airing = GuideAiring::Unknown;
};

class GuideSink {
public:
    virtual ~GuideSink() = default;
    virtual void channel(const GuideChannel& channel) = 0;
    // The sink may take the programme's texts: the reader starts the next one afresh.
    virtual void programme(GuideProgramme& programme) = 0;
    // Whether the programmes of a channel are wanted at all: the texts of
    // one that is not are not even read.
    virtual bool wants(const std::string& channel) { return !channel.empty(); }
};

struct GuideReadCounts {
    uint64_t channels = 0;
    uint64_t programmes = 0;
    uint64_t unreadableTags = 0; // a tag longer than its bound, skipped
    uint64_t refusedEntities = 0; // entity declarations of a document type
    uint64_t cutFields = 0; // a field longer than its bound, cut
    uint64_t recodedFields = 0; // a field that was not UTF-8
    uint64_t incompleteProgrammes = 0; // no channel or no start
    uint64_t unwantedProgrammes = 0; // of channels the sink does not want
};

// Bounds (bytes): a tag, a description, any other field, display names per channel.
inline constexpr size_t GuideMaxTagBytes = 16 * 1024;
inline constexpr size_t GuideMaxDescriptionBytes = 16 * 1024;
inline constexpr size_t GuideMaxFieldBytes = 1024;
inline constexpr size_t GuideMaxNamesPerChannel = 16;
inline constexpr size_t GuideMaxCategories = 16;

class GuideReader {
public:
    explicit GuideReader(GuideSink& sink);

    // The next block of the document, any size, cut anywhere.
    void feed(const char* data, size_t size);
    // The end of the document: a programme left open is handed on.
    void finish();

    const GuideReadCounts& counts() const { return m_counts; }

private:
    enum class State { Text, Tag, Comment, CData, Declaration };
    enum class Context { None, Channel, Programme };
    enum class Field { None, DisplayName, Title, SubTitle, Description, Category, Episode };

    void feedText(const char*& p, const char* end);
    void feedTag(const char*& p, const char* end);
    void feedUntil(const char*& p, const char* end, const char* terminator, size_t length);
    void feedDeclaration(const char*& p, const char* end);
    void tagComplete();
    void startElement(std::string_view name, std::string_view attributes, bool selfClosing);
    void endElement(std::string_view name);
    void appendText(const char* data, size_t size);
    void endField();
    void endProgramme();

    GuideSink& m_sink;
    GuideReadCounts m_counts;
    State m_state = State::Text;
    std::string m_tag; // the bytes after "<" of the tag being read
    bool m_tagTooLong = false;
    char m_tagQuote = 0;
    size_t m_matched = 0; // bytes of a terminator seen ("-->", "]]>", "?>")
    int m_declarationDepth = 0; // "[" of a document type's internal subset
    char m_declarationQuote = 0;
    std::string m_declarationWord; // the start of a markup declaration in the subset
    bool m_legacyEncoding = false; // the document declares Windows-1252 / ISO-8859-1

    Context m_context = Context::None;
    Field m_field = Field::None;
    std::string m_fieldName; // the element whose text is being read
    std::string m_raw; // its text as written
    size_t m_rawLimit = 0;
    bool m_rawCut = false;
    std::string m_episodeSystem;
    GuideChannel m_channel;
    GuideProgramme m_programme;
    bool m_unwanted = false; // the programme's channel is not wanted: its fields are skipped
};

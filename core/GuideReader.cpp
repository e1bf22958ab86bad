/*
 * Each block goes to the handler for the current lexer state, and that state, with any half-read
 * tag or terminator, stays in members, so a block may end between any two bytes. Finished tags are
 * split into a name and attributes, which open and close a context (channel or programme) and,
 * within it, one text field. While a field is open its text gathers in a bounded raw buffer;
 * closing it cleans the text and files it in the current channel or programme. Closing that
 * element hands it to the sink during the same call. After the last block, finish() closes what is
 * still open.
 */
#include "core/GuideReader.h"

#include "core/GuideText.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The raw value of an attribute of a tag's attribute text, or none: quoted
// with " or ', or (leniently) unquoted up to the next blank.
bool attributeValue(std::string_view attributes, std::string_view wanted, std::string_view& value)
{
    size_t i = 0;
    const size_t n = attributes.size();
    while (i < n) {
        // A slash is passed over like a blank, so the "/" that ends a self-closing tag is not read
        // as a name.
        while (i < n && (isSpace(attributes[i]) || attributes[i] == '/'))
            ++i;
        const size_t nameStart = i;
        while (i < n && !isSpace(attributes[i]) && attributes[i] != '=')
            ++i;
        const std::string_view name = attributes.substr(nameStart, i - nameStart);
        while (i < n && isSpace(attributes[i]))
            ++i;
        // A name without "=" has no value: it is skipped and the scan goes on with the next name.
        if (i >= n || attributes[i] != '=') {
            if (name.empty())
                ++i;
            continue;
        }
        ++i;
        while (i < n && isSpace(attributes[i]))
            ++i;
        size_t valueStart = i;
        size_t valueEnd;
        if (i < n && (attributes[i] == '"' || attributes[i] == '\'')) {
            const char quote = attributes[i];
            valueStart = ++i;
            // Without a closing quote, the value runs to the end of the attribute text.
            while (i < n && attributes[i] != quote)
                ++i;
            valueEnd = i;
            if (i < n)
                ++i;
        } else {
            while (i < n && !isSpace(attributes[i]))
                ++i;
            valueEnd = i;
        }
        if (name == wanted) {
            value = attributes.substr(valueStart, valueEnd - valueStart);
            return true;
        }
    }
    return false;
}

// A text shorter than the prefix gives false, since substr stops at its end. feedTag and
// feedDeclaration call it the other way round, with the bytes read so far as the prefix, to ask
// whether they can still grow into a known opening.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// The sink is held by reference and must outlive the reader. The raw buffer is reserved at the
// largest field bound, so appending never has to enlarge it.
GuideReader::GuideReader(GuideSink& sink)
    : m_sink(sink)
{
    m_tag.reserve(256);
    m_raw.reserve(GuideMaxDescriptionBytes);
}

void GuideReader::feed(const char* data, size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    // Every handler moves p forward by at least one byte and returns when the state changes or the
    // block is used up, so the loop ends.
    while (p < end) {
        switch (m_state) {
        case State::Text:
            feedText(p, end);
            break;
        case State::Tag:
            feedTag(p, end);
            break;
        case State::Comment:
            feedUntil(p, end, "-->", 3);
            break;
        case State::CData:
            feedUntil(p, end, "]]>", 3);
            break;
        case State::Declaration:
            feedDeclaration(p, end);
            break;
        }
    }
}

// This also runs on the end tag of "tv", so it may run twice for one document. The second time no
// context is open and nothing is handed on again. A tag still incomplete at this point is dropped.
void GuideReader::finish()
{
    if (m_context == Context::Programme)
        endProgramme();
    else if (m_context == Context::Channel)
        endElement("channel");
    m_state = State::Text;
}

void GuideReader::feedText(const char*& p, const char* end)
{
    const auto* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    const char* stop = open ? open : end;
    // Text between elements, such as indentation, belongs to no field and is dropped here.
    if (m_field != Field::None)
        appendText(p, static_cast<size_t>(stop - p));
    p = stop;
    if (open) {
        ++p;
        m_state = State::Tag;
        m_tag.clear();
        m_tagTooLong = false;
        m_tagQuote = 0;
    }
}

void GuideReader::feedTag(const char*& p, const char* end)
{
    // The bytes a tag's reading stops at; runs of others are taken whole.
    static const auto special = [] {
        std::array<bool, 256> table {};
        table['>'] = table['<'] = table['"'] = table['\''] = true;
        return table;
    }();
    // m_tag never grows past GuideMaxTagBytes. Both subtractions of its size below rely on that,
    // as they would wrap around otherwise.
    while (p < end) {
        // The first bytes one by one: "<!--", "<![CDATA[" and "<!DOCTYPE" are told by them.
        if (!m_tagQuote && !m_tagTooLong && !m_tag.empty() && m_tag[0] != '!') {
            const char* run = p;
            while (run < end && !special[static_cast<unsigned char>(*run)])
                ++run;
            if (run > p) {
                const size_t room = GuideMaxTagBytes - m_tag.size();
                const size_t size = static_cast<size_t>(run - p);
                // A run that does not fit is dropped whole and the tag marked too long. From then
                // on its bytes are only scanned for the end, and tagComplete counts it.
                if (size > room) {
                    m_tagTooLong = true;
                } else {
                    m_tag.append(p, size);
                }
                p = run;
                // The next byte is one of the four special ones or lies in the next block, so the
                // loop starts again to check for the end before reading it.
                continue;
            }
        } else if (m_tagQuote && !m_tagTooLong) {
            // Inside a quoted value only the matching quote matters: a ">" or "<" there neither
            // ends the tag nor starts another.
            const auto* close = static_cast<const char*>(std::memchr(p, m_tagQuote, static_cast<size_t>(end - p)));
            const char* stop = close ? close : end;
            const size_t size = static_cast<size_t>(stop - p);
            if (size > GuideMaxTagBytes - m_tag.size())
                m_tagTooLong = true;
            else
                m_tag.append(p, size);
            p = stop;
            if (!close)
                return;
        }
        const char c = *p++;
        if (m_tagQuote) {
            if (c == m_tagQuote)
                m_tagQuote = 0;
        } else if (c == '>') {
            // The state is set before tagComplete runs, because the element handlers it calls may
            // hand a programme to the sink, and reading resumes as text afterwards.
            m_state = State::Text;
            tagComplete();
            return;
        } else if (c == '<' && !m_tagTooLong) {
            // The "<" before was a bare one in the text ("a < b"): it and
            // what followed are text, and a tag starts here.
            if (m_field != Field::None) {
                appendText("<", 1);
                appendText(m_tag.data(), m_tag.size());
            }
            m_tag.clear();
            continue;
        } else if ((c == '"' || c == '\'') && !m_tagTooLong) {
            // Quotes count only where a value begins: a stray apostrophe
            // elsewhere must not swallow the rest of the document.
            size_t last = m_tag.size();
            while (last > 0 && isSpace(m_tag[last - 1]))
                --last;
            if (last > 0 && m_tag[last - 1] == '=')
                m_tagQuote = c;
        }
        if (m_tagTooLong)
            continue;
        if (m_tag.size() >= GuideMaxTagBytes) {
            m_tagTooLong = true;
            m_tagQuote = 0;
            continue;
        }
        m_tag += c;
        // Openings with "!" are told apart as they grow. "!-" and "![" may still become a comment
        // or CDATA, so reading goes on, while "!D" fits neither and becomes a declaration at its
        // second byte.
        if (m_tag[0] == '!') {
            if (m_tag == "!--") {
                m_state = State::Comment;
                m_matched = 0;
                return;
            }
            if (m_tag == "![CDATA[") {
                m_state = State::CData;
                m_matched = 0;
                return;
            }
            if (!startsWith("!--", m_tag) && !startsWith("![CDATA[", m_tag)) {
                // <!DOCTYPE ...>: skipped whole, its internal subset included.
                m_state = State::Declaration;
                m_declarationDepth = 0;
                m_declarationQuote = 0;
                m_declarationWord.clear();
                return;
            }
        }
    }
}

// One scanner serves comments and CDATA. Only CDATA inside an open field yields text. m_matched
// survives between blocks, so a terminator cut in two is still found. Its bytes are held back
// while they match and go out as text only if the match fails: in "a]b" the "]" is appended when
// "b" arrives.
void GuideReader::feedUntil(const char*& p, const char* end, const char* terminator, size_t length)
{
    const bool text = m_state == State::CData && m_field != Field::None;
    while (p < end) {
        // Nothing of the terminator seen yet: jump to its first character.
        if (m_matched == 0) {
            const auto* first = static_cast<const char*>(std::memchr(p, terminator[0], static_cast<size_t>(end - p)));
            const char* stop = first ? first : end;
            if (text)
                appendText(p, static_cast<size_t>(stop - p));
            p = stop;
            if (!first)
                return;
        }
        const char c = *p++;
        if (c == terminator[m_matched]) {
            if (++m_matched == length) {
                m_matched = 0;
                m_state = State::Text;
                return;
            }
            continue;
        }
        // "--->" and "]]]>": the first two characters are alike, so a third
        // one keeps the match at two, handing one on as text.
        if (m_matched == 2 && c == terminator[1]) {
            if (text)
                appendText(terminator, 1);
            continue;
        }
        if (text) {
            appendText(terminator, m_matched);
            if (c != terminator[0])
                appendText(&c, 1);
        }
        m_matched = c == terminator[0] ? 1 : 0;
    }
}

// The declaration ends at the first ">" that is outside quotes and outside brackets. In <!DOCTYPE
// tv [ <!ELEMENT tv ANY> ]> the first ">" comes at depth 1 and is passed over; the last comes at
// depth 0 and ends it.
void GuideReader::feedDeclaration(const char*& p, const char* end)
{
    while (p < end) {
        const char c = *p++;
        if (m_declarationQuote) {
            if (c == m_declarationQuote)
                m_declarationQuote = 0;
            continue;
        }
        // The word starts at "<" and is kept only while it can still become "<!ENTITY":
        // "<!ELEMENT" is given up at its "L". Quoted text never gets here, so the same word inside
        // a value is not counted.
        if (!m_declarationWord.empty() || c == '<') {
            m_declarationWord += c;
            if (m_declarationWord == "<!ENTITY") {
                ++m_counts.refusedEntities;
                m_declarationWord.clear();
            } else if (!startsWith("<!ENTITY", m_declarationWord)) {
                m_declarationWord.clear();
            }
        }
        if (c == '"' || c == '\'')
            m_declarationQuote = c;
        else if (c == '[')
            ++m_declarationDepth;
        else if (c == ']' && m_declarationDepth > 0)
            --m_declarationDepth;
        else if (c == '>' && m_declarationDepth == 0) {
            m_state = State::Text;
            return;
        }
    }
}

void GuideReader::tagComplete()
{
    // Its name and attributes are incomplete, so it neither opens nor closes anything.
    if (m_tagTooLong) {
        ++m_counts.unreadableTags;
        return;
    }
    std::string_view tag = m_tag;
    if (tag.empty())
        return;
    // Only the XML declaration matters among these tags, and only for its encoding. The name is
    // upper-cased first, so "windows-1252" is recognised too. A declaration naming another
    // encoding switches the legacy reading off again.
    if (tag[0] == '?') {
        std::string_view encoding;
        if (startsWith(tag, "?xml") && attributeValue(tag.substr(4), "encoding", encoding)) {
            std::string name;
            for (char c : encoding)
                name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            m_legacyEncoding = name == "ISO-8859-1" || name == "ISO-8859-15" || name == "WINDOWS-1252"
                || name == "CP1252" || name == "LATIN1" || name == "LATIN-1";
        }
        return;
    }
    if (tag[0] == '/') {
        size_t nameEnd = 1;
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]))
            ++nameEnd;
        endElement(tag.substr(1, nameEnd - 1));
        return;
    }
    // "new/" gives the name "new" and the attributes "/". Blanks at the end are passed over, so
    // "new / " counts as self-closing as well.
    size_t nameEnd = 0;
    while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
        ++nameEnd;
    size_t last = tag.size();
    while (last > 0 && isSpace(tag[last - 1]))
        --last;
    const bool selfClosing = last > 0 && tag[last - 1] == '/';
    startElement(tag.substr(0, nameEnd), tag.substr(nameEnd), selfClosing);
}

void GuideReader::startElement(std::string_view name, std::string_view attributes, bool selfClosing)
{
    const GuideEncoding encoding = m_legacyEncoding ? GuideEncoding::Western : GuideEncoding::Utf8;
    // A missing attribute gives an empty string, the same as an empty one. The raw value is
    // clipped to GuideMaxFieldBytes before it is cleaned.
    auto attribute = [&](std::string_view wanted) {
        std::string_view raw;
        if (!attributeValue(attributes, wanted, raw))
            return std::string();
        return CleanGuideText(raw.substr(0, GuideMaxFieldBytes), encoding, false).text;
    };
    // The programme before must be closed first: endProgramme hands on and then clears
    // m_programme, and would wipe the new values if they were set earlier.
    if (name == "programme") {
        if (m_context == Context::Programme)
            endProgramme(); // the one before was never closed
        else if (m_context == Context::Channel)
            endElement("channel");
        m_context = Context::Programme;
        m_programme.channel = attribute("channel");
        // The sink is asked once per programme, and not at all when the channel is empty: such a
        // programme is counted as incomplete at its end.
        m_unwanted = !m_programme.channel.empty() && !m_sink.wants(m_programme.channel);
        if (!m_unwanted) {
            m_programme.start = attribute("start");
            m_programme.stop = attribute("stop");
        }
        if (selfClosing)
            endProgramme();
        return;
    }
    if (name == "channel") {
        if (m_context == Context::Programme)
            endProgramme();
        else if (m_context == Context::Channel)
            endElement("channel");
        m_context = Context::Channel;
        m_channel.id = attribute("id");
        // The names are cleared when a channel opens, as m_channel is reused from one channel to
        // the next.
        m_channel.displayNames.clear();
        if (selfClosing)
            endElement("channel");
        return;
    }
    if (m_context == Context::Programme && !m_unwanted && (name == "new" || name == "previously-shown")) {
        // Marks, not fields: a field left open stays open.
        if (name == "new")
            m_programme.airing = GuideAiring::New;
        else if (m_programme.airing != GuideAiring::New)
            m_programme.airing = GuideAiring::Repeat;
        return;
    }
    Field field = Field::None;
    if (m_context == Context::Channel && name == "display-name")
        field = Field::DisplayName;
    else if (m_context == Context::Programme) {
        if (name == "title")
            field = Field::Title;
        else if (name == "sub-title")
            field = Field::SubTitle;
        else if (name == "desc")
            field = Field::Description;
        else if (name == "category")
            field = Field::Category;
        else if (name == "episode-num")
            field = Field::Episode;
    }
    if (field == Field::None || (m_context == Context::Programme && m_unwanted))
        return; // an element the guide store has no use for; text inside a field stays its text
    // The old field has to be closed before the lines below overwrite the buffer, the limit and
    // m_episodeSystem, all of which endField or appendText still need for it.
    if (m_field != Field::None)
        endField(); // the field before was never closed
    m_field = field;
    m_fieldName.assign(name);
    m_raw.clear();
    m_rawCut = false;
    m_rawLimit = field == Field::Description ? GuideMaxDescriptionBytes : GuideMaxFieldBytes;
    if (field == Field::Episode)
        m_episodeSystem = attribute("system");
    if (selfClosing)
        endField();
}

// A field closes only on an end tag of its own name. In <desc>a <b>c</b></desc> the inner end tag
// changes nothing and the description reads "a c".
void GuideReader::endElement(std::string_view name)
{
    if (m_field != Field::None && name == m_fieldName) {
        endField();
        return;
    }
    if (name == "programme" && m_context == Context::Programme) {
        endProgramme();
        return;
    }
    if (name == "channel" && m_context == Context::Channel) {
        if (m_field != Field::None)
            endField();
        m_context = Context::None;
        // A channel without an id cannot be referred to by a programme, so it is neither counted
        // nor handed on.
        if (m_channel.id.empty())
            return;
        ++m_counts.channels;
        m_sink.channel(m_channel);
        return;
    }
    if (name == "tv")
        finish();
}

// Callers make sure that a field is open, so m_rawLimit is set and m_raw never exceeds it. With a
// limit of 1024 and 1000 bytes held, 100 more bytes add 24 and set m_rawCut. Later calls then add
// nothing.
void GuideReader::appendText(const char* data, size_t size)
{
    if (m_raw.size() + size > m_rawLimit) {
        size = m_rawLimit - m_raw.size();
        m_rawCut = true;
    }
    m_raw.append(data, size);
}

void GuideReader::endField()
{
    const Field field = m_field;
    m_field = Field::None;
    if (m_rawCut) {
        ++m_counts.cutFields;
        // A letter cut in two at the bound goes whole.
        size_t keep = m_raw.size();
        while (keep > 0 && (static_cast<unsigned char>(m_raw[keep - 1]) & 0xC0) == 0x80 && m_raw.size() - keep < 3)
            --keep;
        if (keep > 0 && static_cast<unsigned char>(m_raw[keep - 1]) >= 0xC0)
            m_raw.resize(keep - 1);
    }
    const bool description = field == Field::Description;
    CleanedText cleaned
        = CleanGuideText(m_raw, m_legacyEncoding ? GuideEncoding::Western : GuideEncoding::Utf8, description);
    if (cleaned.recoded)
        ++m_counts.recodedFields;
    std::string& text = cleaned.text;
    // The mark is added after cleaning, so it does not count towards the bound. Only a description
    // gets one; other cut fields just end early.
    if (m_rawCut && description && !text.empty())
        text += "…";
    // An empty field is not stored, so an empty title does not keep a later one from being used.
    if (text.empty())
        return;
    // The first title, sub-title and description win. Display names and categories gather up to
    // their bounds, and further ones are dropped without being counted.
    switch (field) {
    case Field::DisplayName:
        if (m_channel.displayNames.size() < GuideMaxNamesPerChannel)
            m_channel.displayNames.push_back(std::move(text));
        break;
    case Field::Title:
        if (m_programme.title.empty())
            m_programme.title = std::move(text);
        break;
    case Field::SubTitle:
        if (m_programme.subTitle.empty())
            m_programme.subTitle = std::move(text);
        break;
    case Field::Description:
        if (m_programme.description.empty())
            m_programme.description = std::move(text);
        break;
    case Field::Category:
        if (m_programme.categories.size() < GuideMaxCategories)
            m_programme.categories.push_back(std::move(text));
        break;
    case Field::Episode:
        // The size is tested before a line is added, so the last line may pass the bound. "1.4."
        // under "xmltv_ns", then "S2E5" under "onscreen", give two lines here, while episode is
        // first "1.4." and then "S2E5".
        if (m_programme.episodeNumbers.size() < GuideMaxFieldBytes)
            m_programme.episodeNumbers.append(m_episodeSystem).append("=").append(text).append("\n");
        if (m_programme.episode.empty() || m_episodeSystem == "onscreen")
            m_programme.episode = text;
        break;
    case Field::None:
        break;
    }
}

void GuideReader::endProgramme()
{
    // An open field is closed first, so that its text is in the programme before the sink gets it.
    if (m_field != Field::None)
        endField();
    m_context = Context::None;
    // Each programme ends up in exactly one of the three counts, and being unwanted is tested
    // first. A missing stop or title does not make one incomplete.
    if (m_unwanted) {
        ++m_counts.unwantedProgrammes;
        m_unwanted = false;
    } else if (m_programme.channel.empty() || m_programme.start.empty()) {
        ++m_counts.incompleteProgrammes;
    } else {
        ++m_counts.programmes;
        m_sink.programme(m_programme);
    }
    // The sink may have moved these texts out, which leaves them in an unspecified state; clearing
    // makes them empty for the next programme. The airing mark needs its own reset, or it would
    // carry over.
    m_programme.channel.clear();
    m_programme.start.clear();
    m_programme.stop.clear();
    m_programme.title.clear();
    m_programme.subTitle.clear();
    m_programme.description.clear();
    m_programme.categories.clear();
    m_programme.episode.clear();
    m_programme.episodeNumbers.clear();
    m_programme.airing = GuideAiring::Unknown;
}

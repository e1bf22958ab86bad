// Which XMLTV parser: the same guide read by expat, libxml2's reader, Qt's
// QXmlStreamReader and Velnaro's own reader (core/GuideReader.h), each only
// counting programmes and reading their titles, from memory (the 200 MB
// guide of bench_guide, inflated first); and how many of eight dirty
// programmes each keeps.
//
//   bench_guide_parsers [GUIDE.xml.gz]
#include "GuideGenerator.h"
#include "core/GuideReader.h"

#include <QXmlStreamReader>

#include <expat.h>
#include <libxml/xmlreader.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the whole file unpacked in memory. A file that can't be opened gives an empty string,
// which main takes as a missing guide. gzread also passes a file that isn't gzipped through as it
// stands.
std::string inflate(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    std::string out;
    std::vector<char> buffer(1 << 20);
    int n;
    // gzread gives 0 at the end and -1 on an error. Both end the loop, and what was unpacked
    // before stays in the result.
    while (file && (n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
        out.append(buffer.data(), static_cast<size_t>(n));
    if (file)
        gzclose(file);
    return out;
}

// Expat's callbacks are plain function pointers and can't capture, so their state travels in this
// struct through the user data pointer.
struct ExpatCount {
    size_t programmes = 0;
    bool inTitle = false;
    std::string title;
};

size_t withExpat(const std::string& document)
{
    ExpatCount count;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &count);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char**) {
            auto* c = static_cast<ExpatCount*>(user);
            if (std::strcmp(name, "programme") == 0)
                ++c->programmes;
            // Set at each start tag, so an element nested inside a title switches the collecting
            // off again.
            c->inTitle = std::strcmp(name, "title") == 0;
            c->title.clear();
        },
        [](void* user, const XML_Char*) { static_cast<ExpatCount*>(user)->inTitle = false; });
    // Expat may hand over one text in several pieces, for instance around an entity or a block's
    // end, so the pieces are appended.
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        auto* c = static_cast<ExpatCount*>(user);
        if (c->inTitle)
            c->title.append(text, static_cast<size_t>(length));
    });
    // In blocks, as a stream would come.
    for (size_t at = 0; at < document.size(); at += 1 << 20) {
        const size_t n = std::min<size_t>(1 << 20, document.size() - at);
        // The last argument marks the final block: 2,500,000 bytes go in as 1,048,576, 1,048,576
        // and 402,848, and only the third sets it. Programmes are counted at their start tag, so
        // one whose title then stops the parser is already in the count.
        if (XML_Parse(parser, document.data() + at, static_cast<int>(n), at + n == document.size()) == XML_STATUS_ERROR)
            break;
    }
    XML_ParserFree(parser);
    return count.programmes;
}

// libxml2 would print each error of the dirty guide.
void quiet(void*, const char*, ...) { }

size_t withLibxml2(const std::string& document)
{
    xmlSetGenericErrorFunc(nullptr, quiet);
    // Takes the document in one piece, unlike the other three, and its length as an int, so it
    // must stay below 2 GB.
    xmlTextReaderPtr reader = xmlReaderForMemory(
        document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
    size_t programmes = 0;
    // 1 means a node was read, 0 the end and -1 an error; after either of the last two the count
    // so far stands.
    while (reader && xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const xmlChar* name = xmlTextReaderConstLocalName(reader);
        if (std::strcmp(reinterpret_cast<const char*>(name), "programme") == 0)
            ++programmes;
        else if (std::strcmp(reinterpret_cast<const char*>(name), "title") == 0) {
            // The string is a copy owned by the caller, so each title costs an allocation that
            // must be freed here.
            xmlChar* text = xmlTextReaderReadString(reader);
            xmlFree(text);
        }
    }
    if (reader)
        xmlFreeTextReader(reader);
    return programmes;
}

size_t withQt(const std::string& document)
{
    QXmlStreamReader reader;
    size_t programmes = 0;
    for (size_t at = 0; at < document.size(); at += 1 << 20) {
        // fromRawData wraps the bytes without copying them, so the document must outlive the
        // reader.
        reader.addData(QByteArray::fromRawData(
            document.data() + at, static_cast<qsizetype>(std::min<size_t>(1 << 20, document.size() - at))));
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            if (token == QXmlStreamReader::StartElement) {
                if (reader.name() == QLatin1String("programme"))
                    ++programmes;
                else if (reader.name() == QLatin1String("title"))
                    reader.readElementText();
            }
        }
        // Running out of data in mid-document is reported as an error too, but one that the next
        // addData lifts. Any other error is final.
        if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            break;
    }
    return programmes;
}

struct Counter : GuideSink {
    size_t programmes = 0;
    void channel(const GuideChannel&) override { }
    void programme(GuideProgramme&) override { ++programmes; }
};

size_t withOwnReader(const std::string& document)
{
    Counter counter;
    GuideReader reader(counter);
    for (size_t at = 0; at < document.size(); at += 1 << 20)
        reader.feed(document.data() + at, std::min<size_t>(1 << 20, document.size() - at));
    // The count is taken only after finish, once the reader knows that no more blocks follow.
    reader.finish();
    return counter.programmes;
}

// Eight programmes as real guides write them.
std::string dirtyGuide()
{
    // An empty stop leaves the whole attribute out, as "No stop" needs.
    auto p = [](const std::string& title, const std::string& stop = "20270101130000") {
        return "<programme start=\"20270101120000\"" + (stop.empty() ? std::string() : " stop=\"" + stop + "\"")
            + " channel=\"a\"><title>" + title + "</title></programme>\n";
    };
    // The \xe8 byte is not valid UTF-8 here, despite the declared encoding. Its literal is split
    // because the "e" after it would be read as another hex digit. "Backwards" stops at 11:00, an
    // hour before its start, and the last title, at 1,500,000 bytes, is longer than one block of
    // 1,048,576.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel "
           "id=\"a\"><display-name>A</display-name></channel>\n"
        + p("Clean") + p("Tom & Jerry") + p("Caf&eacute;&nbsp;Noir")
        + p("\xe8"
            "evapi")
        + p("News\x01 now") + p("No stop", "") + p("Backwards", "20270101110000")
        + p("Line " + std::string(1500000, 'x')) + "</tv>\n";
}

template <typename F> void measure(const char* name, const std::string& document, const std::string& dirty, F&& parse)
{
    const auto start = Clock::now();
    const size_t programmes = parse(document);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The dirty guide is parsed here, after the clock was read, so it adds nothing to the time. MB
    // are millions of bytes: 200,000,000 bytes in 2 s print as 100 MB/s.
    std::printf("%-22s %7.2f s  %8zu programmes  %5.0f MB/s   dirty guide: keeps %zu of 8\n", name, seconds, programmes,
        static_cast<double>(document.size()) / 1e6 / seconds, parse(dirty));
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string path = argc > 1 ? argv[1] : VELNARO_BINARY_DIR "/bench-guide/guide-200m.xml.gz";
    const std::string document = inflate(path);
    if (document.empty()) {
        std::fprintf(stderr, "no guide at %s (bench_guide makes it)\n", path.c_str());
        return 1;
    }
    const std::string dirty = dirtyGuide();
    std::printf("%s: %.0f MB inflated\n", path.c_str(), static_cast<double>(document.size()) / 1e6);
    measure("expat", document, dirty, withExpat);
    measure("libxml2 xmlReader", document, dirty, withLibxml2);
    measure("QXmlStreamReader", document, dirty, withQt);
    measure("Velnaro GuideReader", document, dirty, withOwnReader);
    return 0;
}

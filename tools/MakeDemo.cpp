// make_demo <dir> [<members dir>]: writes the demo archive <dir>/dezazov.mpq
// and its list file <dir>/ve_rure.txt, which names every member and a few
// names the archive lacks; given a second folder, also each member's bytes
// there, under the part of its name behind the last backslash, as Extract
// names it. The content is the same at every run.
#include "tools/MpqWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using mpqwriter::Member;
using mpqwriter::Packing;

// Takes the characters alone, with no terminating zero; MapFile has to add its own.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Words for a page of text, with CR LF line ends.
std::string Prose(size_t bytes, uint32_t seed) {
    std::string s;
    for (uint8_t c : mpqwriter::TestBytes(bytes, seed, true)) {
        // Each LF gains a CR, so the page comes out longer than `bytes` by one byte per line end.
        if (c == '\n') s += '\r';
        s += char(c);
    }
    return s;
}

// Every figure is derived from the seed, which keeps the sheets different from each other but
// equal at every run. Seed 1 gives 40 + 37 = 77 hit points, armor 1 and a Prose call for 600 + 331
// = 931 bytes; seed 13 wraps to 40 + 481 % 460 = 61 hit points.
std::vector<uint8_t> UnitSheet(const std::string& side, const std::string& unit, uint32_t seed) {
    const std::string s = "Unit: " + unit + "\r\nSide: " + side + "\r\nHit points: " + std::to_string(40 + seed * 37 % 460) +
                          "\r\nArmor: " + std::to_string(seed % 4) + "\r\n\r\n" + Prose(600 + seed * 331 % 5000, seed) +
                          "\r\n";
    return Text(s);
}

// Low byte first whatever the host's byte order: 22050 (0x5622) in 4 bytes becomes 22 56 00 00.
// Bits above the asked width are dropped, so the value must fit.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// Copies exactly four characters without the terminator, so the tag must have at least four, as
// "fmt " does with its trailing space.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A 16-bit mono PCM wave: a triangle tone of `period` samples with a little noise.
std::vector<uint8_t> Wave(size_t samples, unsigned period, uint32_t seed) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples * 2);
    PutTag(out, "RIFF");
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk with
    // its head and 8 for the data chunk's head make 36, then the samples.
    PutLittle(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    // Length of the fmt body: the six fields below take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);      // PCM
    PutLittle(out, 1, 2);      // mono
    PutLittle(out, 22050, 4);  // samples per second
    PutLittle(out, 44100, 4);  // bytes per second
    PutLittle(out, 2, 2);      // bytes per sample
    PutLittle(out, 16, 2);     // bits per sample
    PutTag(out, "data");
    PutLittle(out, dataBytes, 4);
    const std::vector<uint8_t> noise = mpqwriter::TestBytes(samples, seed, false);
    for (size_t i = 0; i < samples; ++i) {
        const int phase = int(i % period), half = int(period / 2);
        // Climbs from -4000 to 4000 in the first half and falls back in the second. With period
        // 100, phase 0 gives -4000, phase 50 gives 4000 and phase 99 gives 160 - 4000 = -3840. The
        // period must be at least 2, else half is 0 and the division fails.
        const int ramp = (phase < half ? phase : int(period) - phase) * 8000 / half - 4000;
        // The noise adds -4 to 3, so samples stay within -4004 to 4003, well inside 16 bits.
        PutLittle(out, uint16_t(int16_t(ramp + (noise[i] & 0x07) - 4)), 2);
    }
    return out;
}

// A map: a small header and a grid of tile numbers.
std::vector<uint8_t> MapFile(const std::string& title, unsigned width, unsigned height, uint32_t seed) {
    std::vector<uint8_t> out = Text("MAP1" + title);
    // Ends the title; its length is not written, so this zero is what separates it from the width.
    out.push_back(0);
    PutLittle(out, width, 2);
    PutLittle(out, height, 2);
    const std::vector<uint8_t> noise = mpqwriter::TestBytes(width * height, seed, false);
    for (unsigned i = 0; i < width * height; ++i) {
        const unsigned x = i % width, y = i / width;
        // Patches of 8 by 8 tiles share a number from 0 to 4, and about one tile in 32 gets 16
        // more. At x = 20, y = 9 that is 2 + 1 = 3, or 19 where the noise hits.
        const unsigned tile = (x / 8 + y / 8) % 5 + ((noise[i] & 0x1F) == 0 ? 16 : 0);
        PutLittle(out, tile, 2);
    }
    return out;
}

// A table of fixed records, as binary data files often are.
std::vector<uint8_t> DataTable(unsigned records, unsigned recordBytes, uint32_t seed) {
    std::vector<uint8_t> out;
    // One noise byte serves a whole record: bytes 0 to 3 are that byte shifted right by 0 to 3, so
    // 0xB4 gives B4 5A 2D 16. The remaining bytes follow a regular pattern below 11, which leaves
    // the packers something to shrink.
    const std::vector<uint8_t> noise = mpqwriter::TestBytes(records, seed, false);
    for (unsigned r = 0; r < records; ++r)
        for (unsigned b = 0; b < recordBytes; ++b) out.push_back(uint8_t(b < 4 ? noise[r] >> b : (r * 3 + b) % 11));
    return out;
}

struct DemoArchive {
    std::vector<Member> members;

    // The reference points into the vector and may dangle after the next Add, which can move the
    // members. Set further fields on it before adding another.
    Member& Add(const std::string& name, std::vector<uint8_t> data, Packing packing) {
        Member m;
        m.name = name;
        m.data = std::move(data);
        m.packing = packing;
        members.push_back(std::move(m));
        return members.back();
    }
};

// The order of the Add calls is the order of the blocks in the archive. The list of names has to
// come last, as it is made from the members added before it.
DemoArchive BuildDemo() {
    DemoArchive demo;
    const Packing cycle[] = {Packing::Zlib, Packing::Implode, Packing::Stored, Packing::ImplodeByMask};
    // A null ends the sides that have only four units.
    const struct { const char* side; const char* units[5]; } sides[] = {
        {"north", {"scout", "ranger", "warden", "tank", "healer"}},
        {"east", {"guard", "rider", "worker", "sage", nullptr}},
        {"south", {"hound", "spitter", "watcher", "digger", nullptr}},
    };
    uint32_t seed = 1;
    for (const auto& side : sides) {
        for (const char* unit : side.units) {
            if (!unit) break;
            Member& m = demo.Add(std::string("units\\") + side.side + "\\" + unit + ".txt",
                                 UnitSheet(side.side, unit, seed), cycle[seed % 4]);
            // Seeds 3, 6, 9 and 12 are encrypted, and 6 and 12 also take the fix key. A multiple
            // of 6 is also one of 3, so fixKey is not set here without encrypted.
            m.encrypted = seed % 3 == 0;
            m.fixKey = seed % 6 == 0;
            m.codedLiterals = seed % 2 == 0;
            // Stays within 4 to 6, the sizes Implode accepts; outside them BuildArchive refuses
            // the whole archive. Members that are not imploded ignore it.
            m.dictionaryBits = 4 + seed % 3;
            ++seed;
        }
    }

    // The big one: about 3 MiB of tone, deflated sector by sector.
    demo.Add("sound\\music\\theme.wav", Wave(1536 * 1024, 100, 11), Packing::Zlib);
    demo.Add("sound\\music\\victory.wav", Wave(90000, 64, 12), Packing::Implode).encrypted = true;
    Member& click = demo.Add("sound\\effects\\click.wav", Wave(2000, 16, 13), Packing::Stored);
    click.encrypted = true;
    click.fixKey = true;
    // All 60044 bytes are packed as one piece, where the default 4096-byte sectors would make 15.
    demo.Add("sound\\effects\\explosion.wav", Wave(30000, 300, 14), Packing::Zlib).singleUnit = true;
    demo.Add("sound\\voice\\scout\\ready.wav", Wave(12000, 40, 15), Packing::ImplodeByMask);
    Member& yes = demo.Add("sound\\voice\\scout\\aye.wav", Wave(9000, 50, 16), Packing::Zlib);
    yes.encrypted = true;
    yes.fixKey = true;

    demo.Add("maps\\readme", Text("Maps of the demo archive.\r\n\r\n" + Prose(1500, 21)), Packing::Stored);
    demo.Add("maps\\campaign\\01_first_landing.map", MapFile("First Landing", 96, 96, 22), Packing::Implode);
    Member& river = demo.Add("maps\\campaign\\02_river_crossing.map", MapFile("River Crossing", 128, 96, 23), Packing::Zlib);
    river.encrypted = true;
    river.fixKey = true;
    demo.Add("maps\\skirmish\\north_south.map", MapFile("North and South", 64, 128, 24), Packing::ImplodeByMask)
        .codedLiterals = true;

    demo.Add("data\\units.dat", DataTable(300, 24, 31), Packing::Zlib);
    demo.Add("data\\weapons.dat", DataTable(130, 16, 32), Packing::Implode).encrypted = true;
    demo.Add("data\\upgrades.dat", DataTable(61, 12, 33), Packing::Stored);
    // Covers a member with a block entry but no bytes in the archive.
    demo.Add("data\\empty.dat", {}, Packing::Stored);

    demo.Add("interface\\cursor.txt", Text("arrow\r\nhand\r\nwait\r\ncross\r\n"), Packing::Stored).encrypted = true;
    demo.Add("interface\\fonts\\small.fnt", DataTable(96, 8, 41), Packing::Zlib);
    demo.Add("interface\\fonts\\large.fnt", DataTable(96, 32, 42), Packing::Implode).singleUnit = true;

    demo.Add("scripts\\ai\\north.ai", Text(Prose(7000, 51)), Packing::ImplodeByMask);
    demo.Add("scripts\\ai\\east.ai", Text(Prose(6000, 52)), Packing::Zlib).encrypted = true;
    demo.Add("scripts\\ai\\south.ai", Text(Prose(6500, 53)), Packing::Implode);

    demo.Add("credits.txt", Text("Made for the Lindrel demo.\r\n" + Prose(800, 61)), Packing::Zlib);
    demo.Add("readme.txt", Text("A demo archive for Lindrel: open it, sort the list, extract a few members.\r\n"),
             Packing::Stored);

    // The archive's own list, as archives usually carry one.
    std::string listfile;
    for (const Member& m : demo.members) listfile += m.name + "\r\n";
    // The loop ran before this member was added, so its own name is put in by hand.
    listfile += "(listfile)\r\n";
    demo.Add("(listfile)", Text(listfile), Packing::Zlib).encrypted = true;
    return demo;
}

// Every member, then names the archive lacks.
std::string ListFile(const DemoArchive& demo) {
    // BuildDemo has already added "(listfile)", so the loop covers that name too.
    std::string list;
    for (const Member& m : demo.members) list += m.name + "\r\n";
    const char* const missing[] = {"units\\north\\carrier.txt", "sound\\music\\credits.wav",
                                   "maps\\campaign\\03_lost_temple.map", "data\\sprites.dat"};
    for (const char* name : missing) list += std::string(name) + "\r\n";
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_demo <dir> [<members dir>]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const DemoArchive demo = BuildDemo();
    const std::vector<uint8_t> archive = mpqwriter::BuildArchive(demo.members, mpqwriter::Options());
    const std::string archivePath = dir + "/dezazov.mpq", listPath = dir + "/ve_rure.txt";
    // BuildArchive answers unmeetable options with an empty vector, so that case ends here as
    // well, before a file is opened.
    if (archive.empty() || !mpqwriter::WriteFileBytes(archivePath, archive)) {
        fprintf(stderr, "make_demo: cannot write %s\n", archivePath.c_str());
        return 1;
    }
    if (!mpqwriter::WriteFileBytes(listPath, Text(ListFile(demo)))) {
        fprintf(stderr, "make_demo: cannot write %s\n", listPath.c_str());
        return 1;
    }
    // Without a third argument the loop ends at once. The folder must already exist, since opening
    // a file does not create it.
    for (size_t i = 0; argc == 3 && i < demo.members.size(); ++i) {
        const Member& m = demo.members[i];
        // For a name without a backslash rfind returns npos, and npos + 1 wraps to 0, so
        // "readme.txt" is kept whole. Two members with the same last part would overwrite each
        // other; the demo's names differ there.
        const std::string path = std::string(argv[2]) + "/" + m.name.substr(m.name.rfind('\\') + 1);
        if (!mpqwriter::WriteFileBytes(path, m.data)) {
            fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    printf("make_demo: %s (%zu members, %zu bytes) and %s\n", archivePath.c_str(), demo.members.size(), archive.size(),
           listPath.c_str());
    return 0;
}

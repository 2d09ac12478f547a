// Composite data files written byte by byte as the format lays them out: the race count, then
// for every race, profession 0..10 and type 0..19 a u16 count and its u16 ids, then the records
// (a u32 word, then a u32 file id for each of the word's low 11 bits that is set, lowest first).
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Base/Rtl/Types.h"

namespace CompositeTest {

inline void Put8(std::string* s, u32 v) {
    s->push_back((char)(v & 0xFF));
}
inline void Put16(std::string* s, u32 v) {
    Put8(s, v);
    Put8(s, v >> 8);
}
inline void Put32(std::string* s, u32 v) {
    Put16(s, v);
    Put16(s, v >> 16);
}

// A record word: the file slots present, the type and profession fields and other bits.
inline u32 Word(u32 type, u32 profession, u32 fileBits, u32 other = 0) {
    return type << 22 | profession << 18 | fileBits | other;
}

struct DataRecord {
    u32 word;
    std::vector<u32> files;  // one per set bit of the word's low 11 bits, lowest first
};

struct DataFile {
    u32 races = 0;
    std::map<std::tuple<u32, u32, u32>, std::vector<u16>> lists;  // (race, profession, type)
    std::vector<DataRecord> records;                                // from composite id 0

    std::string Bytes() const {
        std::string s;
        Put8(&s, races);
        for (u32 race = 0; race < races; ++race)
            for (u32 profession = 0; profession < 11; ++profession)
                for (u32 type = 0; type < 20; ++type) {
                    const auto found = lists.find({race, profession, type});
                    const std::vector<u16> ids = found == lists.end() ? std::vector<u16>{} : found->second;
                    Put16(&s, (u32)ids.size());
                    for (u16 id : ids)
                        Put16(&s, id);
                }
        for (const DataRecord& r : records) {
            Put32(&s, r.word);
            for (u32 f : r.files)
                Put32(&s, f);
        }
        return s;
    }
};

}  // namespace CompositeTest

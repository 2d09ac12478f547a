// The character protocol's descriptors on the game channel. Field kinds: U8, U16 and U32 are
// unsigned fields of 1, 2 and 4 bytes; AGENT an agent id in a 32-bit field; VEC2 and VEC3 two
// and three 32-bit words (floats as their bit patterns); STR(n) a UTF-16 text field of n units
// with its terminator; ARR32(n) and ARR8(n) a u16 element count and at most n elements of 4 or 1
// bytes; REP(n) a u8 repeat count and at most n copies of every later field.
#include "Kx/Char/CharMsgTables.h"

#include <iterator>

namespace {

// These short names are defined after the includes so that they cannot rewrite anything inside the
// headers. The namespace does not confine them; they hold to the end of the file.
#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
// Carries its own field kind with no size argument, unlike U32, so the two are not interchangeable
// here although both take 32 bits.
#define AGENT MSG_FIELD(MSG_FIELD_DWORD, 0, 0)
#define VEC2 MSG_FIELD(MSG_FIELD_DWORD2, 0, 0)
#define VEC3 MSG_FIELD(MSG_FIELD_DWORD3, 0, 0)
// The limit counts the terminator: STR(32) leaves room for 31 units of text, and STR(122) for 121.
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
// Expands to two descriptor entries, the count and then the block it governs, which must stay next
// to each other. The middle argument, 2 here and 0 in ARR8, fits a shift by the element size: 1 <<
// 2 is 4 bytes and 1 << 0 is 1.
#define ARR32(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define ARR8(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
// Takes in everything up to the end of the descriptor, so fields that occur once have to stand
// before it.
#define REP(n) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, n)
// Needs the array itself, since std::size does not accept a pointer. The size counts descriptor
// entries, not message fields: the id is one entry and an ARR32 or ARR8 is two.
#define ROW(d) {d, (u32)std::size(d)}

// ---- Client to server ----
const MsgDesc S0D[] = {0x0d, AGENT, U32, U32};
// Same layout as 0x0d; only the id tells the two apart. Several descriptors below repeat a layout
// like this, so changing one does not change its twins.
const MsgDesc S0E[] = {0x0e, AGENT, U32, U32};
// Six entries in all: the id, the agent, and two for each array. Each array has its own count, so
// the two lists may differ in length.
const MsgDesc S0F[] = {0x0f, AGENT, ARR32(16), ARR32(16)};
const MsgDesc S10[] = {0x10, U32};
const MsgDesc S11[] = {0x11, U32};
// A message without fields still needs its one-entry array, because its row points at the array
// and takes the size from it.
const MsgDesc S12[] = {0x12};
const MsgDesc S13[] = {0x13, U32, U8};
const MsgDesc S14[] = {0x14, AGENT, U32};
const MsgDesc S15[] = {0x15, AGENT, AGENT};
const MsgDesc S16[] = {0x16, AGENT};
const MsgDesc S17[] = {0x17, U32};
const MsgDesc S18[] = {0x18, AGENT, U32};
const MsgDesc S19[] = {0x19, AGENT, VEC2, U32};
// The layout of 0x19 without the leading agent.
const MsgDesc S1A[] = {0x1a, VEC2, U32};
const MsgDesc S1B[] = {0x1b, AGENT, U32, U32, AGENT};
const MsgDesc S1C[] = {0x1c, AGENT, U32, U32};
const MsgDesc S1D[] = {0x1d, U16};
const MsgDesc S1E[] = {0x1e, U16};
const MsgDesc S1F[] = {0x1f, U8};
const MsgDesc S20[] = {0x20, AGENT, U32};
const MsgDesc S21[] = {0x21, AGENT, U32};
const MsgDesc S22[] = {0x22, U8, AGENT};
const MsgDesc S23[] = {0x23, AGENT, U32};
const MsgDesc S24[] = {0x24, AGENT, U32, U32};
const MsgDesc S25[] = {0x25, AGENT, U8};
const MsgDesc S26[] = {0x26, AGENT, U32, U32, U8};
const MsgDesc S27[] = {0x27};
const MsgDesc S28[] = {0x28, U32};
const MsgDesc S29[] = {0x29, U32};
const MsgDesc S2A[] = {0x2a, U32, ARR32(16)};
const MsgDesc S2B[] = {0x2b, U32, U8};
const MsgDesc S2D[] = {0x2d};
const MsgDesc S2E[] = {0x2e, U32};
const MsgDesc S2F[] = {0x2f, U32};
const MsgDesc S30[] = {0x30, AGENT, U32};
const MsgDesc S31[] = {0x31, U8};
const MsgDesc S32[] = {0x32, AGENT};
// The array comes last, so the fields before it keep fixed positions whatever its count is.
const MsgDesc S33[] = {0x33, U32, U8, ARR32(4)};
const MsgDesc S34[] = {0x34, U32, U8, U32};
// Two texts with separate limits, 31 and 5 units plus terminators. Reply 0x5f carries the same
// pair of limits after a one-byte field instead of a four-byte one.
const MsgDesc S35[] = {0x35, U32, STR(32), STR(6)};
const MsgDesc S36[] = {0x36, U32, ARR32(4)};
const MsgDesc S37[] = {0x37, U32, U8, U8, U8, U8, U8, U16, U8};
// Neighbouring fields of one width differ only by position, so code that fills or reads this
// message has to keep to this exact order; a swap of two U8 fields would still match the
// descriptor.
const MsgDesc S38[] = {0x38, AGENT, U8};
const MsgDesc S39[] = {0x39, U32, ARR32(4)};
const MsgDesc S3A[] = {0x3a, U32};
const MsgDesc S3B[] = {0x3b, U32};
// Two groups of a position pair and a 32-bit value, 12 bytes each.
const MsgDesc S3C[] = {0x3c, VEC2, U32, VEC2, U32};
const MsgDesc S3D[] = {0x3d, VEC2, U32};
const MsgDesc S3E[] = {0x3e, AGENT, U8};
const MsgDesc S3F[] = {0x3f, U32, U32};
const MsgDesc S40[] = {0x40, AGENT, U8};
const MsgDesc S41[] = {0x41, AGENT};
const MsgDesc S42[] = {0x42, U8};
const MsgDesc S43[] = {0x43, U32};
// A limit of 256 would not fit a one-byte count; the array's count has 16 bits. Reply 0xb4 has the
// same layout.
const MsgDesc S44[] = {0x44, ARR8(256)};
const MsgDesc S45[] = {0x45, U32, U32, AGENT, U8};
const MsgDesc S46[] = {0x46, VEC2, U32};
const MsgDesc S47[] = {0x47, VEC2, U32};
const MsgDesc S48[] = {0x48, AGENT};
// Two groups, each a 32-bit value followed by its own list of up to 16 elements. 0x4b has the same
// groups behind one more U8.
const MsgDesc S49[] = {0x49, U8, U32, ARR32(16), U32, ARR32(16)};
const MsgDesc S4A[] = {0x4a, U8};
const MsgDesc S4B[] = {0x4b, U8, U8, U32, ARR32(16), U32, ARR32(16)};
// Each group pairs a list of words with a list of bytes. The two have separate counts, so the
// descriptor itself does not make their lengths equal. With two entries per list this comes to 12
// entries.
const MsgDesc S4C[] = {0x4c, U8, U32, ARR32(16), ARR8(16), U32, ARR32(16), ARR8(16)};
const MsgDesc S4D[] = {0x4d, U8, STR(122)};
const MsgDesc S4E[] = {0x4e, U8, U16, U8};
const MsgDesc S4F[] = {0x4f, AGENT, U8, U16, U8};
const MsgDesc S50[] = {0x50, AGENT, U8};
const MsgDesc S51[] = {0x51, AGENT, U32};
const MsgDesc S52[] = {0x52, U32};
const MsgDesc S53[] = {0x53, U32, U32, U8, U8, U8, U8, U8};
const MsgDesc S54[] = {0x54, U32};
const MsgDesc S55[] = {0x55, U16, U32};
const MsgDesc S56[] = {0x56, U32, U32};
const MsgDesc S57[] = {0x57, U32};
const MsgDesc S58[] = {0x58};
const MsgDesc S59[] = {0x59};
const MsgDesc S5A[] = {0x5a, U32};
const MsgDesc S5B[] = {0x5b, AGENT, U32, U32, U32};
const MsgDesc S5C[] = {0x5c, AGENT, ARR32(8)};
// One 32-bit field longer than 0x5b and 0x5e, which share a layout.
const MsgDesc S5D[] = {0x5d, AGENT, U32, U32, U32, U32};
const MsgDesc S5E[] = {0x5e, AGENT, U32, U32, U32};
const MsgDesc S5F[] = {0x5f, U8, U8};
const MsgDesc S60[] = {0x60, STR(32)};
const MsgDesc S61[] = {0x61, STR(32), U8};
// The ids jump here from 0x61 to 0xbf, with the layout of 0x61 used again.
const MsgDesc SBF[] = {0xbf, STR(32), U8};
const MsgDesc SC0[] = {0xc0, AGENT, AGENT};

// ---- Server to client ----
const MsgDesc R30[] = {0x30, STR(32), U32, U32, U32, U32, U32, U32};
const MsgDesc R31[] = {0x31, STR(32)};
// The numeric fields of 0x30 without the text before them.
const MsgDesc R32[] = {0x32, U32, U32, U32, U32, U32, U32};
const MsgDesc R33[] = {0x33, STR(64)};
const MsgDesc R34[] = {0x34, U16, AGENT};
const MsgDesc R35[] = {0x35, AGENT, U32, U32};
const MsgDesc R36[] = {0x36, AGENT, U32};
const MsgDesc R37[] = {0x37, AGENT, U8, U8};
const MsgDesc R38[] = {0x38, AGENT, U8};
const MsgDesc R39[] = {0x39, AGENT, U8};
// At most 48 words, so the list takes up to 2 + 192 bytes with its count.
const MsgDesc R3A[] = {0x3a, AGENT, ARR32(48)};
const MsgDesc R3B[] = {0x3b, AGENT, U8, U8, U8};
const MsgDesc R3C[] = {0x3c, STR(8), STR(128), U8, U32};
const MsgDesc R3D[] = {0x3d, AGENT};
const MsgDesc R3E[] = {0x3e, AGENT, AGENT, U16, U32, U32};
const MsgDesc R3F[] = {0x3f, AGENT, U32};
const MsgDesc R40[] = {0x40, AGENT, AGENT, U16, U32, U32};
const MsgDesc R41[] = {0x41, AGENT, U16, U32, U32, U32};
const MsgDesc R42[] = {0x42, AGENT, U32, U32, U32};
const MsgDesc R43[] = {0x43, AGENT, U32};
const MsgDesc R44[] = {0x44, U32, U32};
const MsgDesc R45[] = {0x45, U32, U32, AGENT};
const MsgDesc R46[] = {0x46, U32, U32, VEC2, U16};
const MsgDesc R47[] = {0x47, AGENT, U8};
// Starts with the fields of 0x4c, 0x50 and 0x52, then adds a 32-bit value, three short texts and a
// U16. The texts vary in length, so the position of the last field is not fixed.
const MsgDesc R48[] = {0x48, U32, VEC2, U16, U16, U32, STR(8), STR(8), STR(8), U16};
const MsgDesc R49[] = {0x49, U32};
const MsgDesc R4A[] = {0x4a, ARR32(64)};
const MsgDesc R4B[] = {0x4b, U32, STR(128), STR(128)};
// Shares its layout with 0x50 and 0x52: 4 + 8 + 2 + 2 = 16 bytes of fields.
const MsgDesc R4C[] = {0x4c, U32, VEC2, U16, U16};
const MsgDesc R4D[] = {0x4d, U32, U32, U32};
// Ends like 0x48: a 32-bit value, three texts of up to 7 units and a U16. A change to that shared
// tail has to be made in both.
const MsgDesc R4F[] = {0x4f, U32, U32, STR(8), STR(8), STR(8), U16};
const MsgDesc R50[] = {0x50, U32, VEC2, U16, U16};
const MsgDesc R51[] = {0x51, U32};
const MsgDesc R52[] = {0x52, U32, VEC2, U16, U16};
const MsgDesc R53[] = {0x53, U32, STR(128)};
const MsgDesc R55[] = {0x55, U32, U32, U32, U32, U32, U32, U8, U8, STR(8)};
const MsgDesc R56[] = {0x56, U32, ARR32(8)};
const MsgDesc R57[] = {0x57, U32, STR(32)};
const MsgDesc R58[] = {0x58, U32, AGENT, U32, U8, U32, U32, STR(32)};
const MsgDesc R59[] = {0x59, U32};
const MsgDesc R5A[] = {0x5a, U32};
const MsgDesc R5B[] = {0x5b, AGENT, AGENT, U32};
const MsgDesc R5C[] = {0x5c, STR(122)};
const MsgDesc R5D[] = {0x5d, U16, U8};
const MsgDesc R5E[] = {0x5e, AGENT, U8, STR(8)};
const MsgDesc R5F[] = {0x5f, U8, STR(32), STR(6)};
const MsgDesc R60[] = {0x60, U16, U8};
const MsgDesc R61[] = {0x61, AGENT, U32};
const MsgDesc R62[] = {0x62, AGENT, AGENT};
const MsgDesc R63[] = {0x63, AGENT, U8, U8};
const MsgDesc R64[] = {0x64, AGENT, U8};
const MsgDesc R65[] = {0x65, AGENT, VEC2, U16};
const MsgDesc R66[] = {0x66, VEC2, U16};
const MsgDesc R67[] = {0x67, AGENT, U16, U32};
const MsgDesc R68[] = {0x68, AGENT};
const MsgDesc R69[] = {0x69, U32};
const MsgDesc R6A[] = {0x6a, U8, U32};
const MsgDesc R6B[] = {0x6b, U32, U32, U32};
const MsgDesc R6C[] = {0x6c, AGENT, U32, U32};
const MsgDesc R6D[] = {0x6d, AGENT, U32, U32, U32, U32, U32, U32, U32, U32, U32};
const MsgDesc R6E[] = {0x6e, AGENT, U32, U32};
const MsgDesc R6F[] = {0x6f, U8};
const MsgDesc R70[] = {0x70, AGENT};
const MsgDesc R71[] = {0x71, U16, AGENT, U32, U32};
const MsgDesc R72[] = {0x72, U16, U8, U8, U8, U32, U32, U8, U8};
// Begins with the same fields as 0x72 and then continues with further 32-bit values and a text, so
// the common front part should be changed in both descriptors together.
const MsgDesc R73[] = {0x73, U16, U8, U8, U8, U32, U32, U8, U8, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, STR(32)};
const MsgDesc R74[] = {0x74, AGENT};
const MsgDesc R75[] = {0x75, U16};
const MsgDesc R76[] = {0x76, U16};
// The first U8 occurs once; the repeat count follows, and the five fields after it form one record
// of 2 + 1 + 4 + 4 + 1 = 12 bytes, up to 32 times. A field added at the end would join every
// record rather than follow the list.
const MsgDesc R77[] = {0x77, U8, REP(32), U16, U8, U32, U32, U8};
const MsgDesc R78[] = {0x78, U16, U32};
const MsgDesc R79[] = {0x79, U32, STR(8), U32, U32, U32};
const MsgDesc R7A[] = {0x7a, U32};
const MsgDesc R7B[] = {0x7b, U32};
const MsgDesc R7C[] = {0x7c, U32};
const MsgDesc R7D[] = {0x7d, U8, STR(128), U32, U32};
const MsgDesc R7F[] = {0x7f, STR(122)};
const MsgDesc R80[] = {0x80, AGENT};
const MsgDesc R81[] = {0x81, AGENT, U16};
const MsgDesc R82[] = {0x82, AGENT, U8, U32};
const MsgDesc R83[] = {0x83, ARR32(16)};
const MsgDesc R84[] = {0x84, U8};
const MsgDesc R85[] = {0x85, U8};
// Fields run from wide to narrow after the first byte: 32-bit values, then 16-bit, then 8-bit. A
// new field changes the position of all that follow it.
const MsgDesc R86[] = {0x86, U8, U32, U32, U32, U32, U32, U32, U32, U16, U16, U16, U16, U16, U8, U8, U8, U8, U8};
const MsgDesc R87[] = {0x87, U8};
// The three-word vector comes before the two-word one: 1 + 12 + 8 = 21 bytes of fields.
const MsgDesc R88[] = {0x88, U8, VEC3, VEC2};
const MsgDesc R89[] = {0x89, ARR32(64)};
const MsgDesc R8A[] = {0x8a, U32, U32, U32};
const MsgDesc R8B[] = {0x8b, U32, U32};
const MsgDesc R8C[] = {0x8c, U32, VEC2, U16, U8, U32, U32, STR(8)};
const MsgDesc R8D[] = {0x8d, U32};
const MsgDesc R8E[] = {0x8e, U32, U8};
const MsgDesc R8F[] = {0x8f, U32, U32};
const MsgDesc R90[] = {0x90, U16, U32, ARR32(16)};
const MsgDesc R91[] = {0x91, U32, U32};
const MsgDesc R92[] = {0x92, AGENT, U32};
// Five separate lists, each with its own count, so an empty one still sends a count of 0. Full,
// they take 5 * (2 + 128) = 650 bytes.
const MsgDesc R93[] = {0x93, ARR32(32), ARR32(32), ARR32(32), ARR32(32), ARR32(32)};
const MsgDesc R94[] = {0x94, U16, U32};
const MsgDesc R95[] = {0x95, U32, U32, U32, U32, U32};
const MsgDesc R96[] = {0x96, U8, STR(128)};
const MsgDesc R97[] = {0x97, U8, U32, U32, U32};
const MsgDesc R98[] = {0x98, U16, U8};
const MsgDesc R99[] = {0x99, AGENT, U32};
const MsgDesc R9A[] = {0x9a, AGENT, STR(32)};
const MsgDesc R9B[] = {0x9b, AGENT, U32};
const MsgDesc R9C[] = {0x9c, AGENT, U32, U32};
// Two texts with a byte between them, the first up to 31 units and the second up to 121.
const MsgDesc R9D[] = {0x9d, AGENT, STR(32), U8, STR(122)};
const MsgDesc R9E[] = {0x9e, U32, AGENT, U32};
// One agent more than 0x9e; 0xa1 and 0xa2 repeat this pair of layouts.
const MsgDesc R9F[] = {0x9f, U32, AGENT, AGENT, U32};
const MsgDesc RA0[] = {0xa0, VEC2, U16, AGENT, U16, U8, U8};
const MsgDesc RA1[] = {0xa1, U32, AGENT, U32};
const MsgDesc RA2[] = {0xa2, U32, AGENT, AGENT, U32};
const MsgDesc RA3[] = {0xa3, AGENT, VEC2, U16, U32, U32, U32, U8};
const MsgDesc RA4[] = {0xa4, AGENT, STR(122)};
const MsgDesc RA5[] = {0xa5, AGENT, U8, U8};
const MsgDesc RA6[] = {0xa6, AGENT, U32, U32};
const MsgDesc RA7[] = {0xa7, VEC2, U16, U32};
const MsgDesc RA8[] = {0xa8, AGENT, U32};
const MsgDesc RA9[] = {0xa9, AGENT, U32, U32};
const MsgDesc RAA[] = {0xaa};
const MsgDesc RAB[] = {0xab, AGENT, U8};
const MsgDesc RAC[] = {0xac, U32, U8};
const MsgDesc RAD[] = {0xad, AGENT, U32};
const MsgDesc RAE[] = {0xae, STR(32)};
const MsgDesc RAF[] = {0xaf, U16, U8};
const MsgDesc RB0[] = {0xb0, U16, U16};
const MsgDesc RB1[] = {0xb1, AGENT, AGENT, STR(32), U32, U32, U32};
const MsgDesc RB2[] = {0xb2, AGENT};
const MsgDesc RB3[] = {0xb3, AGENT, STR(32)};
const MsgDesc RB4[] = {0xb4, ARR8(256)};
const MsgDesc RB5[] = {0xb5, AGENT, U32};
const MsgDesc RB6[] = {0xb6, AGENT, U8, U8, U8};
const MsgDesc RB7[] = {0xb7};
const MsgDesc RB8[] = {0xb8, STR(128), U32};
const MsgDesc RB9[] = {0xb9};
const MsgDesc RBA[] = {0xba, U32, U32, STR(128)};
const MsgDesc RBB[] = {0xbb, U32};
const MsgDesc RBC[] = {0xbc, U32, STR(128)};
const MsgDesc RBD[] = {0xbd, AGENT};
const MsgDesc RBE[] = {0xbe, ARR32(64)};
// The same id as a request with quite different fields; which table is searched decides how 0xbf
// is read.
const MsgDesc RBF[] = {0xbf, U32, U32, U32, STR(128), STR(128)};
const MsgDesc RC0[] = {0xc0, U32, U32};
const MsgDesc RC1[] = {0xc1, U32, U32};
const MsgDesc RC2[] = {0xc2, U8, U32};
const MsgDesc RC3[] = {0xc3, AGENT};
const MsgDesc RC4[] = {0xc4, U8, STR(122)};
const MsgDesc RC5[] = {0xc5, U8, U32};
const MsgDesc RC6[] = {0xc6, U8, U32, ARR32(16)};
const MsgDesc RC7[] = {0xc7, U8, U32, U32};
const MsgDesc RC8[] = {0xc8, U8, U8};
const MsgDesc RC9[] = {0xc9, U8, U32};
const MsgDesc RCA[] = {0xca, U8};
const MsgDesc RCB[] = {0xcb, U8};
const MsgDesc RCC[] = {0xcc, U8, U32, U8, U8};
const MsgDesc RCD[] = {0xcd, U32, U32};
const MsgDesc RCE[] = {0xce, AGENT, U32};
const MsgDesc RCF[] = {0xcf, AGENT};
const MsgDesc RD0[] = {0xd0, AGENT, U16, U32, U32};
const MsgDesc RD1[] = {0xd1, AGENT, U16, U32};
// The largest list limit in these tables, shared with 0xda: 128 words, or 512 bytes after the
// count.
const MsgDesc RD2[] = {0xd2, ARR32(128)};
const MsgDesc RD3[] = {0xd3};
const MsgDesc RD4[] = {0xd4};
const MsgDesc RD5[] = {0xd5, U16, U16, U32};
const MsgDesc RD6[] = {0xd6, ARR32(8)};
const MsgDesc RD7[] = {0xd7, ARR32(4)};
const MsgDesc RD8[] = {0xd8, AGENT, U8, U16, U32};
// Unlike REP, an array covers only its own elements, so the U8 after the two lists occurs once.
const MsgDesc RD9[] = {0xd9, AGENT, ARR32(8), ARR32(8), U8};
const MsgDesc RDA[] = {0xda, ARR32(128)};
const MsgDesc RDB[] = {0xdb, U16, U32};
const MsgDesc RDC[] = {0xdc, U16, U32};
const MsgDesc RDD[] = {0xdd, U16};
const MsgDesc RDE[] = {0xde, AGENT, U32};
const MsgDesc RDF[] = {0xdf, U8, ARR32(16)};
const MsgDesc RE0[] = {0xe0, U8};
// The agent, U16 and U32 here open the messages up to 0xe7; 0xe4 adds one more U32 and 0xe7 adds
// two.
const MsgDesc RE1[] = {0xe1, AGENT, U16, U32};
const MsgDesc RE2[] = {0xe2, AGENT, U16, U32};
const MsgDesc RE3[] = {0xe3, AGENT, U16, U32};
const MsgDesc RE4[] = {0xe4, AGENT, U16, U32, U32};
const MsgDesc RE5[] = {0xe5, AGENT, U16, U32};
const MsgDesc RE6[] = {0xe6, AGENT, U16, U32};
const MsgDesc RE7[] = {0xe7, AGENT, U16, U32, U32, U32};
const MsgDesc RE8[] = {0xe8, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32};
const MsgDesc RE9[] = {0xe9, U32};
const MsgDesc REA[] = {0xea, U32};
const MsgDesc REB[] = {0xeb, U32};
const MsgDesc REC[] = {0xec, U32};
const MsgDesc RED[] = {0xed, U32, U32};
const MsgDesc REE[] = {0xee, U32, U32};
const MsgDesc REF[] = {0xef, AGENT, U32};
const MsgDesc RF0[] = {0xf0, AGENT, U32};
const MsgDesc RF1[] = {0xf1, U32};
const MsgDesc RF2[] = {0xf2, U32, U32, U32, STR(8)};
const MsgDesc RF3[] = {0xf3, U16, U32};
const MsgDesc RF4[] = {0xf4, U32, U32};
const MsgDesc RF5[] = {0xf5, U32, U32, U32, U32, U32, U32, U32, U32, U32, STR(8), STR(8)};
const MsgDesc RF6[] = {0xf6, U32, U32};
const MsgDesc RF7[] = {0xf7, AGENT};
const MsgDesc RF8[] = {0xf8, ARR32(16)};
const MsgDesc RF9[] = {0xf9, ARR32(32)};
const MsgDesc RFA[] = {0xfa, U16, U32, U32};
const MsgDesc RFB[] = {0xfb, U32, U32};
const MsgDesc RFC[] = {0xfc, STR(32), U8};

// A new request needs both its array above and a row here, since only the rows are handed out.
// Rows stand in ascending id order, but the ids have gaps, so a row's index is not its id minus
// 0x0d: 0x2d is at index 31, not 32.
const MsgSendRow s_requests[] = {
    ROW(S0D), ROW(S0E), ROW(S0F), ROW(S10), ROW(S11), ROW(S12), ROW(S13), ROW(S14), ROW(S15),
    ROW(S16), ROW(S17), ROW(S18), ROW(S19), ROW(S1A), ROW(S1B), ROW(S1C), ROW(S1D), ROW(S1E),
    ROW(S1F), ROW(S20), ROW(S21), ROW(S22), ROW(S23), ROW(S24), ROW(S25), ROW(S26), ROW(S27),
    ROW(S28), ROW(S29), ROW(S2A), ROW(S2B), ROW(S2D), ROW(S2E), ROW(S2F), ROW(S30), ROW(S31),
    ROW(S32), ROW(S33), ROW(S34), ROW(S35), ROW(S36), ROW(S37), ROW(S38), ROW(S39), ROW(S3A),
    ROW(S3B), ROW(S3C), ROW(S3D), ROW(S3E), ROW(S3F), ROW(S40), ROW(S41), ROW(S42), ROW(S43),
    ROW(S44), ROW(S45), ROW(S46), ROW(S47), ROW(S48), ROW(S49), ROW(S4A), ROW(S4B), ROW(S4C),
    ROW(S4D), ROW(S4E), ROW(S4F), ROW(S50), ROW(S51), ROW(S52), ROW(S53), ROW(S54), ROW(S55),
    ROW(S56), ROW(S57), ROW(S58), ROW(S59), ROW(S5A), ROW(S5B), ROW(S5C), ROW(S5D), ROW(S5E),
    ROW(S5F), ROW(S60), ROW(S61), ROW(SBF), ROW(SC0),
};

// The same rules as for the requests. Here the ids skip 0x4e, 0x54 and 0x7e, so a row's index
// drifts from id - 0x30 after each gap; 0xfc ends up at index 201 rather than 204.
const MsgSendRow s_replies[] = {
    ROW(R30), ROW(R31), ROW(R32), ROW(R33), ROW(R34), ROW(R35), ROW(R36), ROW(R37), ROW(R38),
    ROW(R39), ROW(R3A), ROW(R3B), ROW(R3C), ROW(R3D), ROW(R3E), ROW(R3F), ROW(R40), ROW(R41),
    ROW(R42), ROW(R43), ROW(R44), ROW(R45), ROW(R46), ROW(R47), ROW(R48), ROW(R49), ROW(R4A),
    ROW(R4B), ROW(R4C), ROW(R4D), ROW(R4F), ROW(R50), ROW(R51), ROW(R52), ROW(R53), ROW(R55),
    ROW(R56), ROW(R57), ROW(R58), ROW(R59), ROW(R5A), ROW(R5B), ROW(R5C), ROW(R5D), ROW(R5E),
    ROW(R5F), ROW(R60), ROW(R61), ROW(R62), ROW(R63), ROW(R64), ROW(R65), ROW(R66), ROW(R67),
    ROW(R68), ROW(R69), ROW(R6A), ROW(R6B), ROW(R6C), ROW(R6D), ROW(R6E), ROW(R6F), ROW(R70),
    ROW(R71), ROW(R72), ROW(R73), ROW(R74), ROW(R75), ROW(R76), ROW(R77), ROW(R78), ROW(R79),
    ROW(R7A), ROW(R7B), ROW(R7C), ROW(R7D), ROW(R7F), ROW(R80), ROW(R81), ROW(R82), ROW(R83),
    ROW(R84), ROW(R85), ROW(R86), ROW(R87), ROW(R88), ROW(R89), ROW(R8A), ROW(R8B), ROW(R8C),
    ROW(R8D), ROW(R8E), ROW(R8F), ROW(R90), ROW(R91), ROW(R92), ROW(R93), ROW(R94), ROW(R95),
    ROW(R96), ROW(R97), ROW(R98), ROW(R99), ROW(R9A), ROW(R9B), ROW(R9C), ROW(R9D), ROW(R9E),
    ROW(R9F), ROW(RA0), ROW(RA1), ROW(RA2), ROW(RA3), ROW(RA4), ROW(RA5), ROW(RA6), ROW(RA7),
    ROW(RA8), ROW(RA9), ROW(RAA), ROW(RAB), ROW(RAC), ROW(RAD), ROW(RAE), ROW(RAF), ROW(RB0),
    ROW(RB1), ROW(RB2), ROW(RB3), ROW(RB4), ROW(RB5), ROW(RB6), ROW(RB7), ROW(RB8), ROW(RB9),
    ROW(RBA), ROW(RBB), ROW(RBC), ROW(RBD), ROW(RBE), ROW(RBF), ROW(RC0), ROW(RC1), ROW(RC2),
    ROW(RC3), ROW(RC4), ROW(RC5), ROW(RC6), ROW(RC7), ROW(RC8), ROW(RC9), ROW(RCA), ROW(RCB),
    ROW(RCC), ROW(RCD), ROW(RCE), ROW(RCF), ROW(RD0), ROW(RD1), ROW(RD2), ROW(RD3), ROW(RD4),
    ROW(RD5), ROW(RD6), ROW(RD7), ROW(RD8), ROW(RD9), ROW(RDA), ROW(RDB), ROW(RDC), ROW(RDD),
    ROW(RDE), ROW(RDF), ROW(RE0), ROW(RE1), ROW(RE2), ROW(RE3), ROW(RE4), ROW(RE5), ROW(RE6),
    ROW(RE7), ROW(RE8), ROW(RE9), ROW(REA), ROW(REB), ROW(REC), ROW(RED), ROW(REE), ROW(REF),
    ROW(RF0), ROW(RF1), ROW(RF2), ROW(RF3), ROW(RF4), ROW(RF5), ROW(RF6), ROW(RF7), ROW(RF8),
    ROW(RF9), ROW(RFA), ROW(RFB), ROW(RFC),
};

}  // namespace

// The count comes from the array, 86 rows at present, so it follows when a row is added. The rows
// and the descriptors they point at are constants that last for the whole run.
ProtoTable CharMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

// Built like the request table, with 202 rows. The two must not be exchanged, because their id
// ranges overlap and a lookup in the wrong one can find a row with another layout.
ProtoTable CharMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}

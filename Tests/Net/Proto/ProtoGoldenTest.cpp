// Every message of the authentication and game channels, the client modules' families of the
// game channel included, against bytes written by hand from its field list: the real descriptor
// encodes a sample to exactly those bytes and decodes them back to the sample's memory form, and
// every string, array and repeat takes its largest length and refuses one more.
//
// A row holds the message id, its fields in order as the message tables list them ("u32",
// "u16", "u8", "f32" (a float in a 32-bit field), "agent" (an agent id in a 32-bit word), "vec2"
// and "vec3" (two and three 32-bit words), "block N", "block9 N" (the alternate block type),
// "string C" (at most C units, the terminator included), "bytes M", "u16s M" and "u32s M" (a
// count and at most M elements), "items R" (up to R repeats of every later field)), and the
// message on the wire for the sample below.
//
// The sample gives field k (counted from 1 after the id; an item's fields continue the count)
// the byte k: an integer, float or word of k in every byte, a block of N bytes k, a string of the
// one unit 0x40 + k, two elements of bytes k, and two repeats of an item.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Kx/Net/Cli/GcRows.h"
#include "Net/Msg/MsgConnInternal.h"
#include "Net/Proto/Proto.h"

namespace {

// One expected message. CheckChannel expands the field list into a sample and compares it with the
// hand-written bytes before it uses a descriptor, so a slip in the row is told apart from a wrong
// table. For message 0x70, "u8; items 6; u8; u32" gives 7080, then 01 for the first field, 02 for
// the repeat count, and 03 04040404 twice for the two items.
struct Golden {
    // Held without the direction bit. Build adds 0x8000 for requests, so 0x70 is sent as 0x8070,
    // which is 70 80 with the low byte first.
    u32 id;
    // A field's position sets its sample value, so inserting one changes the expected bytes of the
    // fields after it as well.
    const char* fields;
    // Starts with the two id bytes; spaces just separate tokens. A string is its length in units
    // and then the units, without a terminator: "0100 4200" is one unit, 0x42, in field 2.
    const char* wire;
};

// Authentication channel, client to server (ids carry bit 15 on the wire).
const Golden AUTH_REQUESTS[] = {
    {0, "u32", "0080 01010101"},
    {1, "string 32; string 32", "0180 0100 4100 0100 4200"},
    {2, "u32; block 16", "0280 01010101 02*16"},
    {3, "u32; string 64; block9 20", "0380 01010101 0100 4200 03*20"},
    {5, "u32; u32; block9 20; block9 20; string 64", "0580 01010101 02020202 03*20 04*20 0100 4500"},
    {6, "u32; u32", "0680 01010101 02020202"},
    {7, "u32; string 20", "0780 01010101 0100 4200"},
    {8, "u32; string 20", "0880 01010101 0100 4200"},
    {9, "u32; string 20; bytes 64", "0980 01010101 0100 4200 0200 0303"},
    {10, "u32; string 20", "0a80 01010101 0100 4200"},
    {11, "u32; u32; u32; u32", "0b80 01010101 02020202 03030303 04040404"},
    {12, "u32; u32; block 16", "0c80 01010101 02020202 03*16"},
    {13, "u32", "0d80 01010101"},
    {14, "u32", "0e80 01010101"},
    {16, "u32", "1080 01010101"},
    {17, "string 256", "1180 0100 4100"},
    {20, "u32; u32; string 64; string 64; string 256", "1480 01010101 02020202 0100 4300 0100 4400 0100 4500"},
    {22, "u32", "1680 01010101"},
    {23, "u32", "1780 01010101"},
    {24, "u32; string 64", "1880 01010101 0100 4200"},
    {25, "u32; u32; block9 20; block9 20", "1980 01010101 02020202 03*20 04*20"},
    {26, "u32; u32; string 20; string 20", "1a80 01010101 02020202 0100 4300 0100 4400"},
    {27, "u32; block 16; string 20", "1b80 01010101 02*16 0100 4300"},
    {29, "u32; u32", "1d80 01010101 02020202"},
    {31,
     "u32; u32; u32; u32; u32; u32; string 64; string 16; string 256; string 32; string 28; string 28; "
     "string 32; string 32; string 28; string 4; string 32; string 4; string 28; string 12; string 20; string 64",
     "1f80 01010101 02020202 03030303 04040404 05050505 06060606 0100 4700 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0100 5500 0100 5600"},
    {32, "u32; bytes 512", "2080 01010101 0200 0202"},
    {33, "u32; u32", "2180 01010101 02020202"},
    {34, "u32", "2280 01010101"},
    {35, "u32", "2380 01010101"},
    {36, "u32; string 64; string 16", "2480 01010101 0100 4200 0100 4300"},
    {37, "u32; u32; u32; u32; u32; block 16", "2580 01010101 02020202 03030303 04040404 05050505 06*16"},
    {38, "u8", "2680 01"},
    {39, "u32", "2780 01010101"},
    {40, "u32; string 28; string 28; string 32; string 32; string 12; string 28; string 28",
     "2880 01010101 0100 4200 0100 4300 0100 4400 0100 4500 0100 4600 0100 4700 0100 4800"},
    {41, "u32; u32; u32; u32; u32; u32", "2980 01010101 02020202 03030303 04040404 05050505 06060606"},
    {42, "u32; string 20; string 20", "2a80 01010101 0100 4200 0100 4300"},
    {43, "u32; u32s 128; u32s 128", "2b80 01010101 0200 02*8 0200 03*8"},
    {44,
     "u32; u32; u32; u32; u32; u32; string 32; string 64; string 64; string 28; string 4; string 4; string 12; "
     "string 8; string 32; string 28; string 64; string 64; string 10; string 6; u32s 128; u32s 128",
     "2c80 01010101 02020202 03030303 04040404 05050505 06060606 0100 4700 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0200 15*8 0200 16*8"},
    {45, "u32", "2d80 01010101"},
    {46, "", "2e80"},
    {48, "u32", "3080 01010101"},
    {49, "u32", "3180 01010101"},
    {50, "u32; string 10", "3280 01010101 0100 4200"},
    {51, "u32; u32; u32; u32; string 18", "3380 01010101 02020202 03030303 04040404 0100 4500"},
    {52, "u32; u32; u32", "3480 01010101 02020202 03030303"},
    {53, "u32", "3580 01010101"},
    {54,
     "u32; u32; u32; u32; u32; u32; block 256; string 32; string 64; string 64; string 28; string 4; string 4; "
     "string 12; string 8; string 32; string 28; string 64; string 64; string 10; u32s 128; u32s 128",
     "3680 01010101 02020202 03030303 04040404 05050505 06060606 07*256 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0200 15*8 0200 16*8"},
    {55, "u32; string 20; string 20", "3780 01010101 0100 4200 0100 4300"},
    {56, "u32; block 16; block 16; string 20", "3880 01010101 02*16 03*16 0100 4400"},
};

// Authentication channel, server to client.
const Golden AUTH_REPLIES[] = {
    {0, "u32", "0000 01010101"},
    {1, "u32; u32", "0100 01010101 02020202"},
    {2, "u32; u32", "0200 01010101 02020202"},
    {3, "u32; u32", "0300 01010101 02020202"},
    {4, "u32; string 2048", "0400 01010101 0100 4200"},
    {7, "u32; block 16; u32; string 20; bytes 64", "0700 01010101 02*16 03030303 0100 4400 0200 0505"},
    {8, "u32; u32; block 24; u32", "0800 01010101 02020202 03*24 04040404"},
    {9, "u32; u32; u32; block 24; u32", "0900 01010101 02020202 03030303 04*24 05050505"},
    {10, "u32; u32; block 16; string 20", "0a00 01010101 02020202 03*16 0100 4400"},
    {11, "u32; block 16; string 20; string 20", "0b00 01010101 02*16 0100 4300 0100 4400"},
    {12, "u32; string 20; string 256", "0c00 01010101 0100 4200 0100 4300"},
    {13, "u32; u32; string 256; string 256", "0d00 01010101 02020202 0100 4300 0100 4400"},
    {16, "u32; u32; block 16; string 20; string 20; string 256",
     "1000 01010101 02020202 03*16 0100 4400 0100 4500 0100 4600"},
    {17, "u32; u32; u32; block 8; block 8; block 16; block 16; u32; bytes 200; u8; u32",
     "1100 01010101 02020202 03030303 04*8 05*8 06*16 07*16 08080808 0200 0909 0a 0b0b0b0b"},
    {18, "u32; u32; block 16; string 20; string 20; string 256",
     "1200 01010101 02020202 03*16 0100 4400 0100 4500 0100 4600"},
    {19, "u32", "1300 01010101"},
    {20, "u32; u32", "1400 01010101 02020202"},
    {22, "u32; bytes 2048", "1600 01010101 0200 0202"},
    {23, "bytes 4096", "1700 0200 0101"},
    {24, "u32; block 8; block 8; bytes 200", "1800 01010101 02*8 03*8 0200 0404"},
    {26, "u32; items 11; u8; u8", "1a00 01010101 02 03 04 03 04"},
    {27, "u32; u32; u32; u32", "1b00 01010101 02020202 03030303 04040404"},
    {28, "u32; u32", "1c00 01010101 02020202"},
    {29, "u32; u32; u32", "1d00 01010101 02020202 03030303"},
    {30, "u32; u32; u32; u32; u32; u32; u32; u32; u32",
     "1e00 01010101 02020202 03030303 04040404 05050505 06060606 07070707 08080808 09090909"},
    {31, "u32; u32s 16; u32s 16", "1f00 01010101 0200 02*8 0200 03*8"},
    {32, "u32; u16; u8; u8; string 20", "2000 01010101 0202 03 04 0100 4500"},
    {33, "u32; u16; u8; u8; string 20", "2100 01010101 0202 03 04 0100 4500"},
    {34, "u32; block 12", "2200 01010101 02*12"},
    {35, "u32; u32; block 16; block 16; block 16; string 16",
     "2300 01010101 02020202 03*16 04*16 05*16 0100 4600"},
    {36, "u32; u32; u32; string 4; string 20; string 16",
     "2400 01010101 02020202 03030303 0100 4400 0100 4500 0100 4600"},
    {38, "u32; u32", "2600 01010101 02020202"},
};

// Game channel, the connection's own messages: client to server.
const Golden GAME_REQUESTS[] = {
    {8, "", "0880"},
    {9, "u32", "0980 01010101"},
    {10,
     "block 16; u32; u32; u32; block 12; u32; u32; u32; u32; u32; u32; u32; string 64; string 20",
     "0a80 01*16 02020202 03030303 04040404 05*12 06060606 07070707 08080808 09090909 0a0a0a0a 0b0b0b0b "
     "0c0c0c0c 0100 4d00 0100 4e00"},
};

// Game channel: server to client.
const Golden GAME_REPLIES[] = {
    {10, "u32; u32", "0a00 01010101 02020202"},
    {11, "u32", "0b00 01010101"},
    {12, "", "0c00"},
    {13, "u32", "0d00 01010101"},
    {14, "u32; u32; string 256; string 256", "0e00 01010101 02020202 0100 4300 0100 4400"},
};

// Item family, client to server.
const Golden ITEM_REQUESTS[] = {
    {0x64, "u32", "6480 01010101"},
    {0x65, "u32; u32; u8", "6580 01010101 02020202 03"},
    {0x66, "u32; u8; u16; u8", "6680 01010101 02 0303 04"},
    {0x67, "u16", "6780 0101"},
    {0x68, "u32", "6880 01010101"},
    {0x69, "u32; u32s 4", "6980 01010101 0200 02*8"},
    {0x6a, "u32; u8", "6a80 01010101 02"},
    {0x6b, "u32; u32", "6b80 01010101 02020202"},
    {0x6c, "u32; u32", "6c80 01010101 02020202"},
    {0x6d, "u32; u32", "6d80 01010101 02020202"},
    {0x6e, "u32; u32", "6e80 01010101 02020202"},
    {0x6f, "u32", "6f80 01010101"},
    {0x70, "u8; items 6; u8; u32", "7080 01 02 03 04040404 03 04040404"},
    {0x71, "u32; u16; u8", "7180 01010101 0202 03"},
    {0x72, "u16", "7280 0101"},
    {0x73, "u8; u8", "7380 01 02"},
    {0x74, "u32; u32; u16; u8", "7480 01010101 02020202 0303 04"},
    {0x76, "u16; u32; u32", "7680 0101 02020202 03030303"},
    {0x77, "", "7780"},
    {0x78, "", "7880"},
    {0x79, "", "7980"},
    {0x7a, "u8", "7a80 01"},
    {0x7b, "u32; u32", "7b80 01010101 02020202"},
    {0x7e, "u8; u32", "7e80 01 02020202"},
    {0x7f, "u16; u32", "7f80 0101 02020202"},
    {0x80, "", "8080"},
    {0x81, "", "8180"},
    {0x82, "u8", "8280 01"},
    {0x7c, "u32; u16; u8", "7c80 01010101 0202 03"},
    {0x7d, "u32", "7d80 01010101"},
    {0x83, "u8; u8", "8380 01 02"},
    {0x84, "u16", "8480 0101"},
    {0x85, "u16; u16; u16s 4; u8; u8; u8", "8580 0101 0202 0200 03*4 04 05 06"},
    {0x86, "u8; u8; u8", "8680 01 02 03"},
};

// Item family, server to client.
const Golden ITEM_REPLIES[] = {
    {0x134, "u32; u16; f32", "3401 01010101 0202 03030303"},
    {0x135, "u32", "3501 01010101"},
    {0x136, "u32; u32", "3601 01010101 02020202"},
    {0x137, "u32; u8; string 8; string 8; string 8; string 8",
     "3701 01010101 02 0100 4300 0100 4400 0100 4500 0100 4600"},
    {0x138, "u32; u32", "3801 01010101 02020202"},
    {0x139, "u32; string 32", "3901 01010101 0100 4200"},
    {0x13a, "u32; u32", "3a01 01010101 02020202"},
    {0x13b, "u8; u32", "3b01 01 02020202"},
    {0x13c, "u32; u16; u8", "3c01 01010101 0202 03"},
    {0x13d, "u16; u32; u16; u8", "3d01 0101 02020202 0303 04"},
    {0x13e, "u16; u8; u8; u16; u8; u32", "3e01 0101 02 03 0404 05 06060606"},
    {0x13f, "u16; u32", "3f01 0101 02020202"},
    {0x140, "u16; u32", "4001 0101 02020202"},
    {0x141, "u16", "4101 0101"},
    {0x142, "u16; u16", "4201 0101 0202"},
    {0x143, "u16; u8", "4301 0101 02"},
    {0x144, "u16", "4401 0101"},
    {0x145, "u16; u8; u16; u8; u32", "4501 0101 02 0303 04 05050505"},
    {0x146, "u16; u8; u32; u32", "4601 0101 02 03030303 04040404"},
    {0x147, "u16; u8", "4701 0101 02"},
    {0x148, "u16; u16; u8", "4801 0101 0202 03"},
    {0x14a, "u16; u32; u16; u8", "4a01 0101 02020202 0303 04"},
    {0x14b, "u16; u8; u8", "4b01 0101 02 03"},
    {0x14c, "u16; u32", "4c01 0101 02020202"},
    {0x14d, "u16; u16", "4d01 0101 0202"},
    {0x14e, "u16; u32", "4e01 0101 02020202"},
    {0x14f, "u16; u32", "4f01 0101 02020202"},
    {0x150, "u16; u32", "5001 0101 02020202"},
    {0x151, "u16; u32; u32", "5101 0101 02020202 03030303"},
    {0x152, "u16; u32; u16; u8", "5201 0101 02020202 0303 04"},
    {0x153, "u32; u8; u8", "5301 01010101 02 03"},
    {0x154, "u32; u32", "5401 01010101 02020202"},
    {0x155, "u32", "5501 01010101"},
    {0x156, "u32; u32; u32; u32", "5601 01010101 02020202 03030303 04040404"},
    {0x157, "u8; u8", "5701 01 02"},
    {0x158, "u32; u16", "5801 01010101 0202"},
    {0x159, "u32; u8", "5901 01010101 02"},
    {0x15a, "u32; u32", "5a01 01010101 02020202"},
    {0x15b, "u16; items 7; u8; u16; u8; u16; u16; u16; u16",
     "5b01 0101 02 03 0404 05 0606 0707 0808 0909 03 0404 05 0606 0707 0808 0909"},
    {0x15c, "u32; u32", "5c01 01010101 02020202"},
    {0x15d, "u32; u32; u8; u8; u16; u16; u8; u32; u32",
     "5d01 01010101 02020202 03 04 0505 0606 07 08080808 09090909"},
    {0x15e, "u32; u32; u8; u8; u16; u16; u8; u32; u32",
     "5e01 01010101 02020202 03 04 0505 0606 07 08080808 09090909"},
    {0x15f, "u32; u32; u32; string 64; items 64; u32",
     "5f01 01010101 02020202 03030303 0100 4400 02 06060606 06060606"},
    {0x160, "u32; u32; u8; u8; u16; u16; u8; u32; u32; u32; u32; string 64; items 64; u32",
     "6001 01010101 02020202 03 04 0505 0606 07 08080808 09090909 0a0a0a0a 0b0b0b0b 0100 4c00 02 0e0e0e0e "
     "0e0e0e0e"},
    {0x161, "u32; u32; u8; u8; u16; u16; u8; u32; u32; u32; u32; string 64; items 64; u32",
     "6101 01010101 02020202 03 04 0505 0606 07 08080808 09090909 0a0a0a0a 0b0b0b0b 0100 4c00 02 0e0e0e0e "
     "0e0e0e0e"},
    {0x162, "u16; u32; u32s 3", "6201 0101 02020202 0200 03*8"},
    {0x163, "", "6301"},
    {0x164, "", "6401"},
    {0x165, "", "6501"},
    {0x166, "u8", "6601 01"},
    {0x167, "u16; u16", "6701 0101 0202"},
    {0x168, "u8; u32", "6801 01 02020202"},
    {0x169, "u16; u32; u32s 3", "6901 0101 02020202 0200 03*8"},
    {0x16a, "", "6a01"},
    {0x16b, "", "6b01"},
    {0x16c, "u8", "6c01 01"},
};

// Character family, client to server.
const Golden CHAR_REQUESTS[] = {
    {0xd, "agent; u32; u32", "0d80 01010101 02020202 03030303"},
    {0xe, "agent; u32; u32", "0e80 01010101 02020202 03030303"},
    {0xf, "agent; u32s 16; u32s 16", "0f80 01010101 0200 02*8 0200 03*8"},
    {0x10, "u32", "1080 01010101"},
    {0x11, "u32", "1180 01010101"},
    {0x12, "", "1280"},
    {0x13, "u32; u8", "1380 01010101 02"},
    {0x14, "agent; u32", "1480 01010101 02020202"},
    {0x15, "agent; agent", "1580 01010101 02020202"},
    {0x16, "agent", "1680 01010101"},
    {0x17, "u32", "1780 01010101"},
    {0x18, "agent; u32", "1880 01010101 02020202"},
    {0x19, "agent; vec2; u32", "1980 01010101 02*8 03030303"},
    {0x1a, "vec2; u32", "1a80 01*8 02020202"},
    {0x1b, "agent; u32; u32; agent", "1b80 01010101 02020202 03030303 04040404"},
    {0x1c, "agent; u32; u32", "1c80 01010101 02020202 03030303"},
    {0x1d, "u16", "1d80 0101"},
    {0x1e, "u16", "1e80 0101"},
    {0x1f, "u8", "1f80 01"},
    {0x20, "agent; u32", "2080 01010101 02020202"},
    {0x21, "agent; u32", "2180 01010101 02020202"},
    {0x22, "u8; agent", "2280 01 02020202"},
    {0x23, "agent; u32", "2380 01010101 02020202"},
    {0x24, "agent; u32; u32", "2480 01010101 02020202 03030303"},
    {0x25, "agent; u8", "2580 01010101 02"},
    {0x26, "agent; u32; u32; u8", "2680 01010101 02020202 03030303 04"},
    {0x27, "", "2780"},
    {0x28, "u32", "2880 01010101"},
    {0x29, "u32", "2980 01010101"},
    {0x2a, "u32; u32s 16", "2a80 01010101 0200 02*8"},
    {0x2b, "u32; u8", "2b80 01010101 02"},
    {0x2d, "", "2d80"},
    {0x2e, "u32", "2e80 01010101"},
    {0x2f, "u32", "2f80 01010101"},
    {0x30, "agent; u32", "3080 01010101 02020202"},
    {0x31, "u8", "3180 01"},
    {0x32, "agent", "3280 01010101"},
    {0x33, "u32; u8; u32s 4", "3380 01010101 02 0200 03*8"},
    {0x34, "u32; u8; u32", "3480 01010101 02 03030303"},
    {0x35, "u32; string 32; string 6", "3580 01010101 0100 4200 0100 4300"},
    {0x36, "u32; u32s 4", "3680 01010101 0200 02*8"},
    {0x37, "u32; u8; u8; u8; u8; u8; u16; u8", "3780 01010101 02 03 04 05 06 0707 08"},
    {0x38, "agent; u8", "3880 01010101 02"},
    {0x39, "u32; u32s 4", "3980 01010101 0200 02*8"},
    {0x3a, "u32", "3a80 01010101"},
    {0x3b, "u32", "3b80 01010101"},
    {0x3c, "vec2; u32; vec2; u32", "3c80 01*8 02020202 03*8 04040404"},
    {0x3d, "vec2; u32", "3d80 01*8 02020202"},
    {0x3e, "agent; u8", "3e80 01010101 02"},
    {0x3f, "u32; u32", "3f80 01010101 02020202"},
    {0x40, "agent; u8", "4080 01010101 02"},
    {0x41, "agent", "4180 01010101"},
    {0x42, "u8", "4280 01"},
    {0x43, "u32", "4380 01010101"},
    {0x44, "bytes 256", "4480 0200 0101"},
    {0x45, "u32; u32; agent; u8", "4580 01010101 02020202 03030303 04"},
    {0x46, "vec2; u32", "4680 01*8 02020202"},
    {0x47, "vec2; u32", "4780 01*8 02020202"},
    {0x48, "agent", "4880 01010101"},
    {0x49, "u8; u32; u32s 16; u32; u32s 16", "4980 01 02020202 0200 03*8 04040404 0200 05*8"},
    {0x4a, "u8", "4a80 01"},
    {0x4b, "u8; u8; u32; u32s 16; u32; u32s 16", "4b80 01 02 03030303 0200 04*8 05050505 0200 06*8"},
    {0x4c, "u8; u32; u32s 16; bytes 16; u32; u32s 16; bytes 16",
     "4c80 01 02020202 0200 03*8 0200 0404 05050505 0200 06*8 0200 0707"},
    {0x4d, "u8; string 122", "4d80 01 0100 4200"},
    {0x4e, "u8; u16; u8", "4e80 01 0202 03"},
    {0x4f, "agent; u8; u16; u8", "4f80 01010101 02 0303 04"},
    {0x50, "agent; u8", "5080 01010101 02"},
    {0x51, "agent; u32", "5180 01010101 02020202"},
    {0x52, "u32", "5280 01010101"},
    {0x53, "u32; u32; u8; u8; u8; u8; u8", "5380 01010101 02020202 03 04 05 06 07"},
    {0x54, "u32", "5480 01010101"},
    {0x55, "u16; u32", "5580 0101 02020202"},
    {0x56, "u32; u32", "5680 01010101 02020202"},
    {0x57, "u32", "5780 01010101"},
    {0x58, "", "5880"},
    {0x59, "", "5980"},
    {0x5a, "u32", "5a80 01010101"},
    {0x5b, "agent; u32; u32; u32", "5b80 01010101 02020202 03030303 04040404"},
    {0x5c, "agent; u32s 8", "5c80 01010101 0200 02*8"},
    {0x5d, "agent; u32; u32; u32; u32", "5d80 01010101 02020202 03030303 04040404 05050505"},
    {0x5e, "agent; u32; u32; u32", "5e80 01010101 02020202 03030303 04040404"},
    {0x5f, "u8; u8", "5f80 01 02"},
    {0x60, "string 32", "6080 0100 4100"},
    {0x61, "string 32; u8", "6180 0100 4100 02"},
    {0xbf, "string 32; u8", "bf80 0100 4100 02"},
    {0xc0, "agent; agent", "c080 01010101 02020202"},
};

// Character family, server to client.
const Golden CHAR_REPLIES[] = {
    {0x30, "string 32; u32; u32; u32; u32; u32; u32",
     "3000 0100 4100 02020202 03030303 04040404 05050505 06060606 07070707"},
    {0x31, "string 32", "3100 0100 4100"},
    {0x32, "u32; u32; u32; u32; u32; u32", "3200 01010101 02020202 03030303 04040404 05050505 06060606"},
    {0x33, "string 64", "3300 0100 4100"},
    {0x34, "u16; agent", "3400 0101 02020202"},
    {0x35, "agent; u32; u32", "3500 01010101 02020202 03030303"},
    {0x36, "agent; u32", "3600 01010101 02020202"},
    {0x37, "agent; u8; u8", "3700 01010101 02 03"},
    {0x38, "agent; u8", "3800 01010101 02"},
    {0x39, "agent; u8", "3900 01010101 02"},
    {0x3a, "agent; u32s 48", "3a00 01010101 0200 02*8"},
    {0x3b, "agent; u8; u8; u8", "3b00 01010101 02 03 04"},
    {0x3c, "string 8; string 128; u8; u32", "3c00 0100 4100 0100 4200 03 04040404"},
    {0x3d, "agent", "3d00 01010101"},
    {0x3e, "agent; agent; u16; u32; u32", "3e00 01010101 02020202 0303 04040404 05050505"},
    {0x3f, "agent; u32", "3f00 01010101 02020202"},
    {0x40, "agent; agent; u16; u32; u32", "4000 01010101 02020202 0303 04040404 05050505"},
    {0x41, "agent; u16; u32; u32; u32", "4100 01010101 0202 03030303 04040404 05050505"},
    {0x42, "agent; u32; u32; u32", "4200 01010101 02020202 03030303 04040404"},
    {0x43, "agent; u32", "4300 01010101 02020202"},
    {0x44, "u32; u32", "4400 01010101 02020202"},
    {0x45, "u32; u32; agent", "4500 01010101 02020202 03030303"},
    {0x46, "u32; u32; vec2; u16", "4600 01010101 02020202 03*8 0404"},
    {0x47, "agent; u8", "4700 01010101 02"},
    {0x48, "u32; vec2; u16; u16; u32; string 8; string 8; string 8; u16",
     "4800 01010101 02*8 0303 0404 05050505 0100 4600 0100 4700 0100 4800 0909"},
    {0x49, "u32", "4900 01010101"},
    {0x4a, "u32s 64", "4a00 0200 01*8"},
    {0x4b, "u32; string 128; string 128", "4b00 01010101 0100 4200 0100 4300"},
    {0x4c, "u32; vec2; u16; u16", "4c00 01010101 02*8 0303 0404"},
    {0x4d, "u32; u32; u32", "4d00 01010101 02020202 03030303"},
    {0x4f, "u32; u32; string 8; string 8; string 8; u16",
     "4f00 01010101 02020202 0100 4300 0100 4400 0100 4500 0606"},
    {0x50, "u32; vec2; u16; u16", "5000 01010101 02*8 0303 0404"},
    {0x51, "u32", "5100 01010101"},
    {0x52, "u32; vec2; u16; u16", "5200 01010101 02*8 0303 0404"},
    {0x53, "u32; string 128", "5300 01010101 0100 4200"},
    {0x55, "u32; u32; u32; u32; u32; u32; u8; u8; string 8",
     "5500 01010101 02020202 03030303 04040404 05050505 06060606 07 08 0100 4900"},
    {0x56, "u32; u32s 8", "5600 01010101 0200 02*8"},
    {0x57, "u32; string 32", "5700 01010101 0100 4200"},
    {0x58, "u32; agent; u32; u8; u32; u32; string 32",
     "5800 01010101 02020202 03030303 04 05050505 06060606 0100 4700"},
    {0x59, "u32", "5900 01010101"},
    {0x5a, "u32", "5a00 01010101"},
    {0x5b, "agent; agent; u32", "5b00 01010101 02020202 03030303"},
    {0x5c, "string 122", "5c00 0100 4100"},
    {0x5d, "u16; u8", "5d00 0101 02"},
    {0x5e, "agent; u8; string 8", "5e00 01010101 02 0100 4300"},
    {0x5f, "u8; string 32; string 6", "5f00 01 0100 4200 0100 4300"},
    {0x60, "u16; u8", "6000 0101 02"},
    {0x61, "agent; u32", "6100 01010101 02020202"},
    {0x62, "agent; agent", "6200 01010101 02020202"},
    {0x63, "agent; u8; u8", "6300 01010101 02 03"},
    {0x64, "agent; u8", "6400 01010101 02"},
    {0x65, "agent; vec2; u16", "6500 01010101 02*8 0303"},
    {0x66, "vec2; u16", "6600 01*8 0202"},
    {0x67, "agent; u16; u32", "6700 01010101 0202 03030303"},
    {0x68, "agent", "6800 01010101"},
    {0x69, "u32", "6900 01010101"},
    {0x6a, "u8; u32", "6a00 01 02020202"},
    {0x6b, "u32; u32; u32", "6b00 01010101 02020202 03030303"},
    {0x6c, "agent; u32; u32", "6c00 01010101 02020202 03030303"},
    {0x6d, "agent; u32; u32; u32; u32; u32; u32; u32; u32; u32",
     "6d00 01010101 02020202 03030303 04040404 05050505 06060606 07070707 08080808 09090909 0a0a0a0a"},
    {0x6e, "agent; u32; u32", "6e00 01010101 02020202 03030303"},
    {0x6f, "u8", "6f00 01"},
    {0x70, "agent", "7000 01010101"},
    {0x71, "u16; agent; u32; u32", "7100 0101 02020202 03030303 04040404"},
    {0x72, "u16; u8; u8; u8; u32; u32; u8; u8", "7200 0101 02 03 04 05050505 06060606 07 08"},
    {0x73, "u16; u8; u8; u8; u32; u32; u8; u8; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; "
     "u32; string 32",
     "7300 0101 02 03 04 05050505 06060606 07 08 09090909 0a0a0a0a 0b0b0b0b 0c0c0c0c 0d0d0d0d 0e0e0e0e "
     "0f0f0f0f 10101010 11111111 12121212 13131313 0100 5400"},
    {0x74, "agent", "7400 01010101"},
    {0x75, "u16", "7500 0101"},
    {0x76, "u16", "7600 0101"},
    {0x77, "u8; items 32; u16; u8; u32; u32; u8",
     "7700 01 02 0303 04 05050505 06060606 07 0303 04 05050505 06060606 07"},
    {0x78, "u16; u32", "7800 0101 02020202"},
    {0x79, "u32; string 8; u32; u32; u32", "7900 01010101 0100 4200 03030303 04040404 05050505"},
    {0x7a, "u32", "7a00 01010101"},
    {0x7b, "u32", "7b00 01010101"},
    {0x7c, "u32", "7c00 01010101"},
    {0x7d, "u8; string 128; u32; u32", "7d00 01 0100 4200 03030303 04040404"},
    {0x7f, "string 122", "7f00 0100 4100"},
    {0x80, "agent", "8000 01010101"},
    {0x81, "agent; u16", "8100 01010101 0202"},
    {0x82, "agent; u8; u32", "8200 01010101 02 03030303"},
    {0x83, "u32s 16", "8300 0200 01*8"},
    {0x84, "u8", "8400 01"},
    {0x85, "u8", "8500 01"},
    {0x86, "u8; u32; u32; u32; u32; u32; u32; u32; u16; u16; u16; u16; u16; u8; u8; u8; u8; u8",
     "8600 01 02020202 03030303 04040404 05050505 06060606 07070707 08080808 0909 0a0a 0b0b 0c0c 0d0d 0e "
     "0f 10 11 12"},
    {0x87, "u8", "8700 01"},
    {0x88, "u8; vec3; vec2", "8800 01 02*12 03*8"},
    {0x89, "u32s 64", "8900 0200 01*8"},
    {0x8a, "u32; u32; u32", "8a00 01010101 02020202 03030303"},
    {0x8b, "u32; u32", "8b00 01010101 02020202"},
    {0x8c, "u32; vec2; u16; u8; u32; u32; string 8",
     "8c00 01010101 02*8 0303 04 05050505 06060606 0100 4700"},
    {0x8d, "u32", "8d00 01010101"},
    {0x8e, "u32; u8", "8e00 01010101 02"},
    {0x8f, "u32; u32", "8f00 01010101 02020202"},
    {0x90, "u16; u32; u32s 16", "9000 0101 02020202 0200 03*8"},
    {0x91, "u32; u32", "9100 01010101 02020202"},
    {0x92, "agent; u32", "9200 01010101 02020202"},
    {0x93, "u32s 32; u32s 32; u32s 32; u32s 32; u32s 32",
     "9300 0200 01*8 0200 02*8 0200 03*8 0200 04*8 0200 05*8"},
    {0x94, "u16; u32", "9400 0101 02020202"},
    {0x95, "u32; u32; u32; u32; u32", "9500 01010101 02020202 03030303 04040404 05050505"},
    {0x96, "u8; string 128", "9600 01 0100 4200"},
    {0x97, "u8; u32; u32; u32", "9700 01 02020202 03030303 04040404"},
    {0x98, "u16; u8", "9800 0101 02"},
    {0x99, "agent; u32", "9900 01010101 02020202"},
    {0x9a, "agent; string 32", "9a00 01010101 0100 4200"},
    {0x9b, "agent; u32", "9b00 01010101 02020202"},
    {0x9c, "agent; u32; u32", "9c00 01010101 02020202 03030303"},
    {0x9d, "agent; string 32; u8; string 122", "9d00 01010101 0100 4200 03 0100 4400"},
    {0x9e, "u32; agent; u32", "9e00 01010101 02020202 03030303"},
    {0x9f, "u32; agent; agent; u32", "9f00 01010101 02020202 03030303 04040404"},
    {0xa0, "vec2; u16; agent; u16; u8; u8", "a000 01*8 0202 03030303 0404 05 06"},
    {0xa1, "u32; agent; u32", "a100 01010101 02020202 03030303"},
    {0xa2, "u32; agent; agent; u32", "a200 01010101 02020202 03030303 04040404"},
    {0xa3, "agent; vec2; u16; u32; u32; u32; u8", "a300 01010101 02*8 0303 04040404 05050505 06060606 07"},
    {0xa4, "agent; string 122", "a400 01010101 0100 4200"},
    {0xa5, "agent; u8; u8", "a500 01010101 02 03"},
    {0xa6, "agent; u32; u32", "a600 01010101 02020202 03030303"},
    {0xa7, "vec2; u16; u32", "a700 01*8 0202 03030303"},
    {0xa8, "agent; u32", "a800 01010101 02020202"},
    {0xa9, "agent; u32; u32", "a900 01010101 02020202 03030303"},
    {0xaa, "", "aa00"},
    {0xab, "agent; u8", "ab00 01010101 02"},
    {0xac, "u32; u8", "ac00 01010101 02"},
    {0xad, "agent; u32", "ad00 01010101 02020202"},
    {0xae, "string 32", "ae00 0100 4100"},
    {0xaf, "u16; u8", "af00 0101 02"},
    {0xb0, "u16; u16", "b000 0101 0202"},
    {0xb1, "agent; agent; string 32; u32; u32; u32",
     "b100 01010101 02020202 0100 4300 04040404 05050505 06060606"},
    {0xb2, "agent", "b200 01010101"},
    {0xb3, "agent; string 32", "b300 01010101 0100 4200"},
    {0xb4, "bytes 256", "b400 0200 0101"},
    {0xb5, "agent; u32", "b500 01010101 02020202"},
    {0xb6, "agent; u8; u8; u8", "b600 01010101 02 03 04"},
    {0xb7, "", "b700"},
    {0xb8, "string 128; u32", "b800 0100 4100 02020202"},
    {0xb9, "", "b900"},
    {0xba, "u32; u32; string 128", "ba00 01010101 02020202 0100 4300"},
    {0xbb, "u32", "bb00 01010101"},
    {0xbc, "u32; string 128", "bc00 01010101 0100 4200"},
    {0xbd, "agent", "bd00 01010101"},
    {0xbe, "u32s 64", "be00 0200 01*8"},
    {0xbf, "u32; u32; u32; string 128; string 128", "bf00 01010101 02020202 03030303 0100 4400 0100 4500"},
    {0xc0, "u32; u32", "c000 01010101 02020202"},
    {0xc1, "u32; u32", "c100 01010101 02020202"},
    {0xc2, "u8; u32", "c200 01 02020202"},
    {0xc3, "agent", "c300 01010101"},
    {0xc4, "u8; string 122", "c400 01 0100 4200"},
    {0xc5, "u8; u32", "c500 01 02020202"},
    {0xc6, "u8; u32; u32s 16", "c600 01 02020202 0200 03*8"},
    {0xc7, "u8; u32; u32", "c700 01 02020202 03030303"},
    {0xc8, "u8; u8", "c800 01 02"},
    {0xc9, "u8; u32", "c900 01 02020202"},
    {0xca, "u8", "ca00 01"},
    {0xcb, "u8", "cb00 01"},
    {0xcc, "u8; u32; u8; u8", "cc00 01 02020202 03 04"},
    {0xcd, "u32; u32", "cd00 01010101 02020202"},
    {0xce, "agent; u32", "ce00 01010101 02020202"},
    {0xcf, "agent", "cf00 01010101"},
    {0xd0, "agent; u16; u32; u32", "d000 01010101 0202 03030303 04040404"},
    {0xd1, "agent; u16; u32", "d100 01010101 0202 03030303"},
    {0xd2, "u32s 128", "d200 0200 01*8"},
    {0xd3, "", "d300"},
    {0xd4, "", "d400"},
    {0xd5, "u16; u16; u32", "d500 0101 0202 03030303"},
    {0xd6, "u32s 8", "d600 0200 01*8"},
    {0xd7, "u32s 4", "d700 0200 01*8"},
    {0xd8, "agent; u8; u16; u32", "d800 01010101 02 0303 04040404"},
    {0xd9, "agent; u32s 8; u32s 8; u8", "d900 01010101 0200 02*8 0200 03*8 04"},
    {0xda, "u32s 128", "da00 0200 01*8"},
    {0xdb, "u16; u32", "db00 0101 02020202"},
    {0xdc, "u16; u32", "dc00 0101 02020202"},
    {0xdd, "u16", "dd00 0101"},
    {0xde, "agent; u32", "de00 01010101 02020202"},
    {0xdf, "u8; u32s 16", "df00 01 0200 02*8"},
    {0xe0, "u8", "e000 01"},
    {0xe1, "agent; u16; u32", "e100 01010101 0202 03030303"},
    {0xe2, "agent; u16; u32", "e200 01010101 0202 03030303"},
    {0xe3, "agent; u16; u32", "e300 01010101 0202 03030303"},
    {0xe4, "agent; u16; u32; u32", "e400 01010101 0202 03030303 04040404"},
    {0xe5, "agent; u16; u32", "e500 01010101 0202 03030303"},
    {0xe6, "agent; u16; u32", "e600 01010101 0202 03030303"},
    {0xe7, "agent; u16; u32; u32; u32", "e700 01010101 0202 03030303 04040404 05050505"},
    {0xe8, "u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32; u32",
     "e800 01010101 02020202 03030303 04040404 05050505 06060606 07070707 08080808 09090909 0a0a0a0a "
     "0b0b0b0b 0c0c0c0c 0d0d0d0d 0e0e0e0e 0f0f0f0f"},
    {0xe9, "u32", "e900 01010101"},
    {0xea, "u32", "ea00 01010101"},
    {0xeb, "u32", "eb00 01010101"},
    {0xec, "u32", "ec00 01010101"},
    {0xed, "u32; u32", "ed00 01010101 02020202"},
    {0xee, "u32; u32", "ee00 01010101 02020202"},
    {0xef, "agent; u32", "ef00 01010101 02020202"},
    {0xf0, "agent; u32", "f000 01010101 02020202"},
    {0xf1, "u32", "f100 01010101"},
    {0xf2, "u32; u32; u32; string 8", "f200 01010101 02020202 03030303 0100 4400"},
    {0xf3, "u16; u32", "f300 0101 02020202"},
    {0xf4, "u32; u32", "f400 01010101 02020202"},
    {0xf5, "u32; u32; u32; u32; u32; u32; u32; u32; u32; string 8; string 8",
     "f500 01010101 02020202 03030303 04040404 05050505 06060606 07070707 08080808 09090909 0100 4a00 0100 "
     "4b00"},
    {0xf6, "u32; u32", "f600 01010101 02020202"},
    {0xf7, "agent", "f700 01010101"},
    {0xf8, "u32s 16", "f800 0200 01*8"},
    {0xf9, "u32s 32", "f900 0200 01*8"},
    {0xfa, "u16; u32; u32", "fa00 0101 02020202 03030303"},
    {0xfb, "u32; u32", "fb00 01010101 02020202"},
    {0xfc, "string 32; u8", "fc00 0100 4100 02"},
};

// Comm family, client to server.
const Golden COMM_REQUESTS[] = {
    {0x63, "u32; string 138", "6380 01010101 0100 4200"},
};

// Comm family, server to client.
const Golden COMM_REPLIES[] = {
    {0x105, "u32", "0501 01010101"},
};

// The golden rows of each family of the game channel's client modules, by the family's name.
struct FamilyGolden {
    // Compared with the names in GcRowsList by strcmp, so the spelling has to match exactly.
    const char* name;
    // Points at a static table. The pointer does not carry the table's length, so the count is
    // kept beside it.
    const Golden* requests;
    size_t requestCount;
    const Golden* replies;
    size_t replyCount;
};

// Takes the array itself, because std::size does not accept a pointer; this keeps each count tied
// to its table.
#define FAMILY(name, req, rep) {name, req, std::size(req), rep, std::size(rep)}
// A new family needs its two tables and an entry here. GameFamilies fails both when a family of
// the channel has no entry and when this list has a different number of entries.
const FamilyGolden FAMILIES[] = {
    FAMILY("item", ITEM_REQUESTS, ITEM_REPLIES),
    FAMILY("char", CHAR_REQUESTS, CHAR_REPLIES),
    FAMILY("comm", COMM_REQUESTS, COMM_REPLIES),
};
#undef FAMILY

// ---- The field lists ----

enum Kind { UINT, WORDS, BLOCK, STRING, ARRAY, ITEMS };

// One parsed field, with limits rather than actual lengths. "string 20" becomes a STRING of size
// 20, which leaves 19 units for text. "u32s 16" becomes an ARRAY of size 16 with 4-byte elements,
// which takes 64 bytes in memory after its count.
struct Field {
    // Decides what size means. UINT values can be narrower on the wire than in memory, while WORDS
    // are sent as full 32-bit words, which is why "agent" and "f32" are not UINT.
    Kind kind;
    u32 size;      // width, words, bytes, units, elements or repeats at most
    // Set to 1, 2 or 4 for "bytes", "u16s" and "u32s"; AddField reads it for arrays and ignores it
    // otherwise.
    u32 elem = 1;  // element bytes of an array
};

// Splits the list at semicolons and turns each entry into a kind and a limit. For "u32; string 20"
// the first pass takes "u32" and gives a UINT of 4 bytes; the second takes " string 20", drops the
// space and gives a STRING of 20 units. An unknown word is reported as a test failure and adds no
// field, so later fields then move up one position.
std::vector<Field> ParseFields(const std::string& text) {
    std::vector<Field> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        // The last entry has no semicolon after it, so it runs to the end of the text.
        if (end == std::string::npos)
            end = text.size();
        std::string f = text.substr(at, end - at);
        // Steps over the semicolon. After the last entry this is one past the text's size, which
        // ends the loop.
        at = end + 1;
        // The space after a semicolon has to go first, because the search below takes the first
        // space as the one between word and number.
        while (!f.empty() && f[0] == ' ')
            f.erase(0, 1);
        const size_t space = f.find(' ');
        // Without a space the position is npos, and substr then returns the whole entry, as needed
        // for "u32".
        const std::string word = f.substr(0, space);
        // Words without a number get 0, which their branches below do not read. A number that
        // cannot be parsed makes stoul throw.
        const u32 n = space == std::string::npos ? 0 : (u32)std::stoul(f.substr(space + 1));
        if (word == "u32" || word == "u16" || word == "u8")
            out.push_back({UINT, word == "u32" ? 4u : word == "u16" ? 2u : 1u});
        else if (word == "f32" || word == "agent" || word == "vec2" || word == "vec3")
            out.push_back({WORDS, word == "vec3" ? 3u : word == "vec2" ? 2u : 1u});
        else if (word == "block" || word == "block9")
            out.push_back({BLOCK, n});
        else if (word == "string")
            out.push_back({STRING, n});
        else if (word == "bytes")
            out.push_back({ARRAY, n, 1});
        else if (word == "u16s")
            out.push_back({ARRAY, n, 2});
        else if (word == "u32s")
            out.push_back({ARRAY, n, 4});
        else if (word == "items")
            out.push_back({ITEMS, n});
        else
            ADD_FAILURE() << "unknown field " << f;
    }
    return out;
}

// Lengths that differ from the sample's: one string's units, one array's elements or the repeats.
struct Lengths {
    // The default is the largest index, which no field has, so every field keeps the sample's
    // length.
    size_t field = ~size_t(0);
    // Counts a string's units without the terminator, so a "string 20" field is at its limit with
    // 19.
    u32 length = 0;
};

// The index is the field's position in the list counted from 0, not its sample number counted from
// 1. A field inside an item has one index for all repeats, so a changed length applies to each
// repeat.
u32 LengthOf(const Field& f, size_t index, const Lengths& lengths) {
    if (index == lengths.field)
        return lengths.length;
    // One unit for a string, two elements for an array and two repeats for items. Integers, words
    // and blocks have no length, and AddField ignores the value for them.
    return f.kind == STRING ? 1 : 2;
}

// Writes the low byte first and drops what does not fit: 0x8070 in two bytes is 70 80, and
// 0x03030303 in one byte is 03. The byte count must not exceed 4, since a shift by 32 bits is
// undefined.
void Put(std::string* s, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i)
        s->push_back((char)(value >> (8 * i)));
}

// The message on the wire, the packed slots and the decoded memory form of a sample.
struct Sample {
    // Plain bytes, not enciphered; End enciphers them when they are received.
    std::string wire;
    // What the handler should see: the id and the integers widened to four bytes, with strings and
    // arrays filled up with zeros to their full capacity.
    std::string memory;
    // In the order MsgConnSendFields takes them: the id first, integers and words by value, blocks
    // and strings by address, and arrays as a count followed by an address.
    std::vector<uintptr_t> slots;
    // A deque keeps its elements in place when more are appended. In a vector, growth would move
    // the strings, and the text of a short string stored inside the object would move with it,
    // leaving the addresses in slots pointing at freed memory. For the same reason a copied Sample
    // would still point into the original.
    std::deque<std::string> data;  // what the slots point at
};

// Appends one field to all three forms of the sample at once, so they stay in step. The sample
// number k gives the content, and length counts for strings and arrays alone.
void AddField(Sample* s, const Field& f, u32 k, u32 length) {
    // Multiplying by 0x01010101 below repeats this byte in all four bytes of a word, so 3 becomes
    // 0x03030303.
    const u8 b = (u8)k;
    switch (f.kind) {
        case UINT:
            // Sends the low bytes alone: a "u16" as field 2 is 02 02 on the wire.
            Put(&s->wire, b * 0x01010101u, f.size);
            // In memory the same "u16" is 02 02 00 00. The mask for two bytes is (1 << 16) - 1 =
            // 0xFFFF; four bytes are handled apart, because shifting a 32-bit value by 32 is
            // undefined.
            Put(&s->memory, (b * 0x01010101u) & (f.size == 4 ? ~0u : (1u << (8 * f.size)) - 1), 4);
            // The slot keeps all four bytes set even for a narrow field, so the encoder is also
            // shown to drop the high ones.
            s->slots.push_back(b * 0x01010101u);
            break;
        case WORDS:
            // Each word takes its own slot, so a "vec2" adds two slots and a "vec3" three.
            for (u32 i = 0; i < f.size; ++i) {
                Put(&s->wire, b * 0x01010101u, 4);
                Put(&s->memory, b * 0x01010101u, 4);
                s->slots.push_back(b * 0x01010101u);
            }
            break;
        case BLOCK:
            // A block has a fixed size, so no length is written and its bytes are the same on the
            // wire and in memory.
            s->data.emplace_back(f.size, (char)b);
            s->wire += s->data.back();
            s->memory += s->data.back();
            // Taken from the string stored in data, which lives as long as the sample.
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        case STRING: {
            // May hold one unit more than the field allows when CheckChannel builds the sample
            // that must be refused.
            std::u16string text(length, (char16_t)(0x40 + k));
            // Copies one unit more than the text has, because c_str ends in a zero unit and the
            // encoder is given just an address, with no length beside it.
            s->data.emplace_back((const char*)text.c_str(), (text.size() + 1) * 2);
            // The length is in units, so one unit in field 3 gives 01 00 and then 43 00.
            Put(&s->wire, length, 2);
            // Leaves out the terminator, which is in the stored copy but not sent.
            s->wire.append(s->data.back().data(), length * 2);
            std::string mem = s->data.back();
            // Fills the field to its full width: "string 20" holds 40 bytes, of which the sample
            // uses 2 for its unit. The zeros also make the comparison cover the space after the
            // terminator.
            mem.resize(f.size * 2, '\0');
            s->memory += mem;
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        }
        case ARRAY: {
            // The length is in elements, so two elements of a "u32s" field make 8 bytes.
            s->data.emplace_back(length * f.elem, (char)b);
            // The count takes two bytes on the wire and four in memory, so it is written
            // separately to each.
            Put(&s->wire, length, 2);
            s->wire += s->data.back();
            Put(&s->memory, length, 4);
            std::string mem = s->data.back();
            // Memory keeps room for the largest count: "u32s 16" takes 64 bytes after its count, 8
            // filled and 56 zero.
            mem.resize(f.size * f.elem, '\0');
            s->memory += mem;
            // The count has to come before the address, the order the encoder reads them in.
            s->slots.push_back(length);
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        }
        // Build writes the repeat count itself, since it needs the fields that follow. An "items"
        // entry inside an item would add nothing here.
        case ITEMS:
            break;
    }
}

// Builds a whole message from its field list. With id 0x70 as a request and the fields "u8; items
// 6; u8; u32", the wire gets 70 80, then 01, the repeat count 02, and 03 04 04 04 04 twice.
// Replies differ by the id's high bit alone.
void Build(Sample* s, u32 id, bool request, const std::vector<Field>& fields, const Lengths& lengths = {}) {
    // The direction bit exists on the wire alone; memory and slots get the bare id below.
    Put(&s->wire, id | (request ? 0x8000u : 0), 2);
    Put(&s->memory, id, 4);
    s->slots.push_back(id);
    // Raised before it is used, so the first field after the id is number 1.
    u32 k = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        ++k;
        if (fields[i].kind != ITEMS) {
            AddField(s, fields[i], k, LengthOf(fields[i], i, lengths));
            continue;
        }
        // Two by default, or the length under test when this entry is the one being varied.
        const u32 repeats = LengthOf(fields[i], i, lengths);
        // The repeat count is one byte on the wire, unlike the two-byte count of an array, and
        // four bytes in memory.
        Put(&s->wire, repeats, 1);
        Put(&s->memory, repeats, 4);
        s->slots.push_back(repeats);
        // Numbering starts again in each repeat, so both items have the same bytes. Memory
        // receives just the repeats that are present; room for unused items is left out, and so it
        // is not compared later.
        for (u32 r = 0; r < repeats; ++r) {
            // Every field listed after "items" belongs to the item, which means a message cannot
            // have a plain field after its repeats.
            for (size_t j = i + 1; j < fields.size(); ++j)
                AddField(s, fields[j], k + (u32)(j - i), LengthOf(fields[j], j, lengths));
        }
        // The fields after this one were already written by the repeats, so going on would add
        // them once more.
        break;
    }
}

// "0a80 01*16": bytes in hexadecimal, "hh*n" for n bytes hh.
std::string FromHex(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // Spaces carry no meaning, so rows can group their bytes by field.
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = text.find(' ', at);
        // The last token ends with the text instead of a space.
        if (end == std::string::npos)
            end = text.size();
        const std::string token = text.substr(at, end - at);
        at = end;
        const size_t star = token.find('*');
        if (star != std::string::npos) {
            // The part before the star is hexadecimal and the count after it is decimal: "02*16"
            // gives sixteen bytes of 0x02.
            out.append(std::stoul(token.substr(star + 1)), (char)std::stoul(token.substr(0, star), nullptr, 16));
            continue;
        }
        // Takes two digits at a time, so "0a80" gives the bytes 0A and 80. Tokens need an even
        // number of digits, as a single one at the end is not read.
        for (size_t i = 0; i + 1 < token.size(); i += 2)
            out.push_back((char)std::stoul(token.substr(i, 2), nullptr, 16));
    }
    return out;
}

// ---- The two ends ----

constexpr i32 AUTH_KEY = 0x53;
// The connection's own messages and all client module families are registered under this one key,
// so a receiving end has to pick the right message among all of them by id.
constexpr i32 GAME_KEY = 0x54;
// Just its address is used, as the owner that separates the server's tables from the client's,
// which are registered under null.
const int s_server = 0;
// End and Cipher must use the same key, or the bytes a test prepares would not decipher at the
// connection.
const u8 SESSION_KEY[MSG_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// What one receiving end has been given, passed to the handler as its user argument.
struct Received {
    std::vector<std::string> calls;
    // How much Record copies from each message. It has to be set before the first receive; while
    // it is 0 the copies would be empty.
    u32 bytes = 0;
};

// Copies the channel's largest message size whatever the message is, so callers compare just the
// leading part. Returning 1 accepts the message; a handler that returns 0 makes the connection
// refuse.
u32 Record(const void* msg, void* userArg) {
    auto* r = (Received*)userArg;
    r->calls.emplace_back((const char*)msg, r->bytes);
    return 1;
}

// The client's tables under (key, null) and the server's mirror under (key, &s_server), as the
// client and the sandbox register them.
void RegisterBothEnds(i32 key, const ProtoTable& requests, const ProtoTable& replies) {
    // The protocol tables hold descriptors without handlers, so rows for receiving are made by
    // pairing each descriptor with Record.
    std::vector<MsgRecvRow> clientRecv, serverRecv;
    for (u32 i = 0; i < replies.count; ++i)
        clientRecv.push_back({replies.rows[i].desc, replies.rows[i].count, Record});
    for (u32 i = 0; i < requests.count; ++i)
        serverRecv.push_back({requests.rows[i].desc, requests.rows[i].count, Record});
    // The client sends requests and receives replies.
    MsgChannelRegister(key, nullptr, requests.rows, requests.count, clientRecv.data(), (u32)clientRecv.size());
    // The same tables with the directions swapped, so both ends work from the same descriptors.
    MsgChannelRegister(key, &s_server, replies.rows, replies.count, serverRecv.data(), (u32)serverRecv.size());
}

// The initialiser of a static local runs on the first call alone, so each test can call this and
// still work when it is run by itself.
void RegisterOnce() {
    static bool s_done = [] {
        RegisterBothEnds(AUTH_KEY, ProtoAuthRequests(), ProtoAuthReplies());
        RegisterBothEnds(GAME_KEY, ProtoGameRequests(), ProtoGameReplies());
        // Adds every family's tables to the game channel beside the connection's own messages,
        // before an end of that channel is created.
        for (u32 f = 0; f < GC_ROW_FAMILIES; ++f)
            RegisterBothEnds(GAME_KEY, GcRowsList()[f].requests(), GcRowsList()[f].replies());
        return true;
    }();
    (void)s_done;
}

// Appends, so output that reaches the sink in several parts still ends up as one string.
void Collect(void* context, const void* data, u32 bytes) {
    ((std::string*)context)->append((const char*)data, bytes);
}

// Both enciphers and deciphers, as applying the same key stream twice gives back the text. The
// state is new on each call, so the text must start at the first byte a connection sends or
// receives.
std::string Cipher(const std::string& text) {
    MsgCipherState state;
    MsgCipherInit(&state, MSG_KEY_BYTES, SESSION_KEY);
    std::string out(text.size(), '\0');
    MsgCipherApply(&state, (u32)text.size(), text.data(), out.data());
    return out;
}

// One end of a channel, keyed at once.
class End {
public:
    // The sink is set before the key, so no output can go by uncollected. Keying directly skips
    // the handshake, so the first byte sent or received already belongs to a message.
    End(i32 key, bool server) {
        // The owner and the role flag go together: a server end uses the tables registered under
        // the address of s_server, a client end those under null.
        m_conn = MsgConnCreateRole(nullptr, key, server ? &s_server : nullptr, server, nullptr);
        MsgConnSetSink(m_conn, Collect, &m_out);
        MsgConnKeyed(m_conn, SESSION_KEY);
        // Acquired just to learn the channel's largest message size, which Record needs, and
        // released at once.
        CMsgChannel* channel = MsgChannelAcquire(key, server ? &s_server : nullptr, &m_received.bytes);
        MsgChannelRelease(channel);
    }
    ~End() { MsgConnDestroy(m_conn, 0, 0); }
    // A copy would destroy the same connection a second time, and the sink holds the address of
    // this object's m_out.
    End(const End&) = delete;
    End& operator=(const End&) = delete;

    // The plain bytes that sending the slots puts on the wire.
    std::string Send(const std::vector<uintptr_t>& slots) {
        MsgConnSendFields(m_conn, slots.data(), (u32)slots.size());
        // Messages are small compared with the send buffer, so without a flush nothing would have
        // reached m_out yet.
        MsgConnFlush(m_conn);
        // Deciphers all output since the end was created, so a second Send would return both
        // messages.
        return Cipher(m_out);
    }
    // Receives plain bytes; false when the connection refuses them.
    bool Receive(const std::string& plain) {
        // Enciphers from the start of the key stream, while the connection's own state moves on
        // with each byte. An End can therefore take one Receive; a second would be out of step.
        const std::string wire = Cipher(plain);
        return MsgConnReceive(m_conn, wire.data(), (u32)wire.size(), &m_received) != 0;
    }
    const Received& Got() const { return m_received; }
    u32 Error() const { return MsgConnGetLastError(m_conn); }

private:
    // Owned by this object and destroyed with it.
    CMsgConn* m_conn;
    // Enciphered output; the sink writes here through the address given in the constructor.
    std::string m_out;
    Received m_received;
};

// Turns bytes into text so that a failed comparison prints readable values, zero bytes included.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, because a byte such as 0x80 would be negative as a signed char and could not be
    // used to index the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One direction of one message table together with its golden rows, as CheckChannel takes them.
struct Channel {
    // Not owned; the text has to live until CheckChannel returns.
    const char* name;
    i32 key;
    // Sets bit 15 of the id on the wire and chooses the ends: for a request the client end sends
    // and the server end receives, for a reply the other way round.
    bool request;  // the client sends these
    ProtoTable table;
    const Golden* rows;
    size_t count;
};

// Checks a table in both directions. After matching ids with the golden rows, it builds each row's
// sample, confirms it against the golden bytes, encodes it with one end, decodes the golden bytes
// with the other, and then tries the length limits. A failed ASSERT leaves the function, so the
// rows after it are not checked in that run.
void CheckChannel(const Channel& c) {
    // The channels must be registered before an End is created for them.
    RegisterOnce();
    // Every described message has its golden row, and every row a described message.
    for (u32 i = 0; i < c.table.count; ++i) {
        // A descriptor starts with the message id; its field words follow.
        const u32 id = c.table.rows[i].desc[0];
        bool found = false;
        for (size_t r = 0; r < c.count; ++r)
            found = found || c.rows[r].id == id;
        EXPECT_TRUE(found) << c.name << " message " << id << " has no golden row";
    }
    // The loop above finds messages without a row. A different count points to surplus or repeated
    // rows, and ProtoFind below names a row whose id the table lacks.
    EXPECT_EQ(c.table.count, c.count) << c.name;

    for (size_t r = 0; r < c.count; ++r) {
        const Golden& g = c.rows[r];
        char id[32];
        // Gives the id in decimal and hexadecimal, such as " message 112 (0x70)", since the tables
        // use both.
        snprintf(id, sizeof(id), " message %u (%#x)", g.id, g.id);
        // Adds the table's name and the id to each failure reported in this pass of the loop.
        SCOPED_TRACE(std::string(c.name) + id);
        ASSERT_NE(ProtoFind(c.table, g.id), nullptr);
        const std::vector<Field> fields = ParseFields(g.fields);
        const std::string golden = FromHex(g.wire);
        Sample sample;
        Build(&sample, g.id, c.request, fields);
        // Compares the two hand-written halves of the row with each other, before a descriptor is
        // involved. Stopping here avoids blaming the encoder for a slip in the row.
        ASSERT_EQ(Hex(sample.wire), Hex(golden)) << "the field list and the golden bytes disagree";

        // The sender's descriptor encodes the sample to the golden bytes.
        End sender(c.key, !c.request);
        // For a request the sender is the client end, hence the negated flag. The slots point into
        // sample, which is still alive here.
        EXPECT_EQ(Hex(sender.Send(sample.slots)), Hex(golden));

        // The receiver's descriptor decodes them to the sample's memory form, as one message.
        End receiver(c.key, c.request);
        // Receives the golden bytes and not the sender's output, so an encoding error does not
        // also show as a decoding error.
        ASSERT_TRUE(receiver.Receive(golden)) << "receive error " << receiver.Error();
        // Exactly one call shows that the descriptor used up the whole message: with a longer
        // field list it would still be waiting for bytes.
        ASSERT_EQ(receiver.Got().calls.size(), 1u);
        // The comparison below needs at least this many recorded bytes; the recorded size is that
        // of the channel's largest message.
        ASSERT_GE(receiver.Got().calls[0].size(), sample.memory.size());
        // Compares the sample's part alone. What follows it in the buffer belongs to unused items
        // or to longer messages.
        EXPECT_EQ(Hex(receiver.Got().calls[0].substr(0, sample.memory.size())), Hex(sample.memory));

        // Each string, array and repeat count: its largest length passes, one more is refused.
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            // The other kinds have a fixed size, so there is no length to go wrong.
            if (f.kind != STRING && f.kind != ARRAY && f.kind != ITEMS)
                continue;
            // A string's size includes its terminator, so "string 20" takes 19 units at most,
            // while "u32s 16" takes all 16 elements and "items 6" all 6 repeats.
            const u32 largest = f.kind == STRING ? f.size - 1 : f.size;
            // Both sides of the limit: for "string 20" a length of 19 must pass and 20 must be
            // refused.
            for (u32 length : {largest, largest + 1}) {
                Sample edge;
                // Changes the length of this one field and leaves the others at the sample's, so a
                // refusal can be traced to it.
                Build(&edge, g.id, c.request, fields, Lengths{i, length});
                // A new end for each length, because a refused connection stays stopped and the
                // cipher must begin at its start.
                End end(c.key, c.request);
                const bool accepted = end.Receive(edge.wire);
                // Reports the field by its number in the sample, which is one more than its index.
                EXPECT_EQ(accepted, length == largest) << "field " << i + 1 << " of length " << length;
                // An accepted message must also reach the handler once, and a refused one must
                // fail with the count error, so a refusal for another reason does not pass.
                if (accepted)
                    EXPECT_EQ(end.Got().calls.size(), 1u) << "field " << i + 1 << " of length " << length;
                else
                    EXPECT_EQ(end.Error(), (u32)MSG_RECV_ERROR_COUNT) << "field " << i + 1;
            }
        }
    }
}

}  // namespace

// Passing true marks the messages as sent by the client: their ids get bit 15, and the server end
// decodes them.
TEST(ProtoGolden, AuthRequests) {
    CheckChannel({"auth request", AUTH_KEY, true, ProtoAuthRequests(), AUTH_REQUESTS, std::size(AUTH_REQUESTS)});
}

// Passing false leaves bit 15 clear and makes the client end the receiver.
TEST(ProtoGolden, AuthReplies) {
    CheckChannel({"auth reply", AUTH_KEY, false, ProtoAuthReplies(), AUTH_REPLIES, std::size(AUTH_REPLIES)});
}

// Covers the connection's own messages alone. The families share the channel key but have their
// own tables, which GameFamilies checks, so the count comparison here does not include them.
TEST(ProtoGolden, GameRequests) {
    CheckChannel({"game request", GAME_KEY, true, ProtoGameRequests(), GAME_REQUESTS, std::size(GAME_REQUESTS)});
}

// The server end encodes these and the client end decodes them, with the families' replies
// registered on the same channel.
TEST(ProtoGolden, GameReplies) {
    CheckChannel({"game reply", GAME_KEY, false, ProtoGameReplies(), GAME_REPLIES, std::size(GAME_REPLIES)});
}

// Every family the game channel carries has its golden rows, both ways: a family added to the
// channel without them fails here.
TEST(ProtoGolden, GameFamilies) {
    const GcRowFamilyTables* families = GcRowsList();
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        // Stays null when no name matches, which the assertion after the search reports.
        const FamilyGolden* golden = nullptr;
        for (const FamilyGolden& g : FAMILIES) {
            // Matches by name, so the two lists may be in different orders.
            if (strcmp(g.name, families[f].name) == 0)
                golden = &g;
        }
        // Has to stop the test here, because golden is used below to reach the rows.
        ASSERT_NE(golden, nullptr) << "the " << families[f].name << " family has no golden rows";
        const std::string name = families[f].name;
        // The joined name is a temporary that lives until the end of the full expression, so its
        // c_str stays valid for the whole call.
        CheckChannel({(name + " request").c_str(), GAME_KEY, true, families[f].requests(), golden->requests,
                      golden->requestCount});
        CheckChannel({(name + " reply").c_str(), GAME_KEY, false, families[f].replies(), golden->replies,
                      golden->replyCount});
    }
    // The loop has already shown that each family of the channel has its rows; equal sizes then
    // show that FAMILIES has no entry beyond those.
    EXPECT_EQ(std::size(FAMILIES), (size_t)GC_ROW_FAMILIES) << "golden rows of a family the channel lacks";
}

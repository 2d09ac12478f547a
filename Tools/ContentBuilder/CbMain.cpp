// thv-content: the content builder's command line.
//
//   thv-content const-tables [ROOT]   writes the constant tables' generated *Data.inc files
//                                     under the source tree ROOT (default: this checkout)
#include <cstdio>
#include <cstring>

#include "Tools/ContentBuilder/CbConstTables.h"

#ifndef THV_CB_SOURCE_ROOT
#define THV_CB_SOURCE_ROOT "."
#endif

int main(int argc, char** argv) {
    if (argc >= 2 && !strcmp(argv[1], "const-tables")) {
        CbConstFiles files;
        CbConstTablesBuild(CB_CONST_TABLES_SEED, &files);
        if (!CbConstTablesWrite(argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, files))
            return 1;
        printf("const tables: %zu files written\n", files.size());
        return 0;
    }
    fprintf(stderr, "usage: thv-content const-tables [ROOT]\n");
    return 2;
}

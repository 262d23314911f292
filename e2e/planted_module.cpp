// A module planted where the game must never load one from: loaded, it leaves
// the file "planted" in the current folder.
#include <cstdio>

__attribute__((constructor)) static void Planted() {
    if (std::FILE* f = std::fopen("planted", "w")) std::fclose(f);
}

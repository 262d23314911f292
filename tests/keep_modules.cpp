// Linked into the game in sanitizer builds only: libraries stay loaded until
// the leak check at exit, so that a leak in one a library unloaded (Mesa's
// driver) is reported under its name and can be suppressed by it, instead of
// as an unknown module that no suppression matches.
extern "C" int dlclose(void*) {
    return 0;
}

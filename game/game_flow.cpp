// The game runs inside the display's initialisation handler.
#include "game/Unit1.h"
#include "shell/Unit1_form.h"

namespace Unit1 {

UnitState unit;

void TForm1::DXDraw1Initialize(platform::TObject*) {
    unit.Pgraph = std::make_unique<Graph::TPgraph>(DXDraw1, 8, true);
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetPaletteEntry(60, 0, 0, 0);
    g.SetPaletteEntry(64, 255, 255, 255);
    DXDraw1->UpdatePalette();
    g.SetBackColor(g.PaletteColor(60));
    g.ClearScreen();
    g.ShowScreen();
}

void TForm1::DXDraw1Finalize(platform::TObject*) { unit.Pgraph.reset(); }

}  // namespace Unit1

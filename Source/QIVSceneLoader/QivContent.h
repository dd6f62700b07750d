// The program's own content assets that are generated rather than loaded from files.
#pragma once

// Registers the stand-in meshes of the content shapes (body, head, beam, truss, CRT case and
// screen, triangle) under their content paths. Safe to call more than once.
void RegisterQivContent();

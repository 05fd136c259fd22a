#pragma once
// -k: the font whose hints are kept must be known before the program is
// compiled, because the program's numbers follow the font's and the #cvt
// labels are constants, folded into the code as it is compiled. So the
// directives of the source's text are run ahead of the compile, on a
// reader that prints nothing, to find #input wherever it stands; the
// compile then reads the same text.

#include "source/SourceFile.h"
#include "util/Ref.h"
#include "util/String.h"

// The source file over the text of fileName;
// inputName receives its #input name (absent when it has none). Throws
// the util::String "Error: couldn't open file." as the source file does.
Ref<SourceFile> readSourceAhead(const util::String& fileName, util::String& inputName);

#pragma once

// What the entities of a map category are; shapes are converted and judged by it.

enum DataMeaning : int { dmNone = 0, dmText = 1, dmIcon = 2, dmLine = 3, dmArea = 4 };

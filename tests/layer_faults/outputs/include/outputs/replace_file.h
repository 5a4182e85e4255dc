// The public header of writing outputs.
#pragma once

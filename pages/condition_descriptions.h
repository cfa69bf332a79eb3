// What each condition grade means, as the mileage and condition page shows
// it under the form.
#pragma once

class TWebModule1;

// Appends the description table, from "<Table>" to "</table>": one column
// per grade, its name as the heading and its points as a list.
void AddConditionDescriptions(TWebModule1& page);

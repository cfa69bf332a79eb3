// A small catalogue for the wizard's pages, with years counted back from the
// current year (the year list is bound to it), as SQL for a test's site.
//
// Value periods: (Y, 3) is the latest, (Y, 2) and (Y-1, 12) are older, where
// Y is the current year. A value of the older periods only must never show.
#pragma once

#include <ctime>
#include <string>

namespace korvan_test {

inline int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Y minus `back`, as text.
inline std::string YearsAgo(int back) { return std::to_string(ThisYear() - back); }

inline std::string WizardCatalogue() {
  const int y = ThisYear();
  auto value = [y](const char* code, int back, int year, int month, const char* trade, const char* retail) {
    return std::string("('") + code + "'," + std::to_string(y - back) + "," + std::to_string(year) + "," +
           std::to_string(month) + "," + trade + "," + retail + "),";
  };
  std::string values = "INSERT INTO VehicleValue (QQCode, RegYear, Year, Month, Trade, Retail) VALUES ";
  for (const std::string& row : {
           value("ARV001", 2, y, 3, "10010", "12000"),     // young passenger car
           value("ARV001", 2, y, 2, "9999", "11999"),      // the same in an older month
           value("ARV001", 2, y - 1, 12, "9000", "11000"), // and an older year
           value("ARV002", 2, y, 3, "11000", "13000"),
           value("ARV003", 2, y, 2, "7000", "8000"),       // Brisk: older periods only
           value("ARV003", 2, y - 1, 12, "7100", "8100"),
           value("ARV001", 5, y - 1, 12, "6000", "7000"),  // a year without a latest value
           value("ARV001", 12, y, 3, "3000", "4000"),      // older than the mileage rule
           value("ARV001", 0, y, 3, "15000", "17000"),     // this year: never offered
           value("ARV001", 24, y, 3, "600", "900"),
           value("ARV001", 25, y, 3, "500", "800"),        // 25 years back: never offered
           value("BOL001", 2, y, 3, "8000", "9500"),
           value("KES001", 3, y, 3, "4000", "5000"),
           value("KES002", 3, y, 3, "6000", "7000"),
           value("HAU001", 4, y, 3, "50000", "60000"),
           value("LUM001", 1, y, 3, "9000", "10000"),
           value("TIT001", 9, y, 3, "80000", "90000"),
           value("UNP001", 2, y, 3, "1000", "1500"),
       })
    values += row;
  values.back() = ';';
  return "INSERT INTO make (code, name) VALUES ('ARV','Arven'),('BOL','Bolt & Co'),('KES','Kestrel'),"
         "('HAU','Haulmark'),('LUM','Lumo'),('TIT','Titan'),('UNP','Unlisted');"
         "INSERT INTO PublicationSection (Publication_Code) VALUES ('Q'),('B'),('X');"
         "INSERT INTO VehicleModel (Code, Name, Type_Code, Make_Code) VALUES "
         "('01','Aero','A','ARV'),('02','Brisk','A','ARV'),('01','O''Neil','A','BOL'),('01','Hauler','M','HAU'),"
         "('01','Cargo','B','LUM'),('01','Titan','H','TIT'),('01','Plain','A','UNP');"
         "INSERT INTO Vehicle (QQCode, Type_Code, Make_Code, Model_Code, Name) VALUES "
         "('ARV001','A','ARV','01','Aero 1.6 GL'),('ARV002','A','ARV','01','Aero 2.0 <GT>'),"
         "('ARV003','A','ARV','02','Brisk 1.4'),('BOL001','A','BOL','01','O''Neil S'),"
         "('KES001','C','KES','','Kestrel 250'),('KES002','C','KES','','Kestrel 650'),"
         "('HAU001','M','HAU','01','Hauler 8t'),('LUM001','B','LUM','01','Cargo 1.3'),"
         "('TIT001','H','TIT','01','Titan 30t'),('UNP001','A','UNP','01','Plain 1.0');"
         "INSERT INTO Vehicle_PublicationSection (QQCode, PublicationSection_Code) VALUES "
         "('ARV001','Q'),('ARV002','B'),('ARV003','Q'),('BOL001','Q'),('KES001','Q'),('KES002','Q'),"
         "('HAU001','B'),('LUM001','Q'),('TIT001','Q'),('UNP001','X');" +
         values +
         // Bands by type and age (latest value year minus registration year).
         "INSERT INTO MileageBand (Type_Code, AgeFrom, AgeTo, Seq, Label, Lower, Upper, Exact) VALUES "
         "('A',0,4,1,'Low',0,20000,'A1'),('A',0,4,2,'average',20001,60000,'A2'),"
         "('A',0,4,3,'High',60001,250000,'A3'),"
         "('A',5,9,1,'Below Average',0,50000,'A5'),('A',5,9,2,'Average',50001,120000,'A6'),"
         "('A',5,9,3,'Above',120001,400000,'A7'),"
         "('C',0,9,1,'Low',1,10000,'C1'),('C',0,9,2,'High',10001,90000,'C2');"
         "INSERT INTO MileageAdjustment (Exact, Percent) VALUES ('A1',5),('A2',0),('A3',-10),('A6',-3),('C1',4);"
         "INSERT INTO ConditionAdjustment (Code, Percent) VALUES ('PO',-15),('AV',-5),('GO',0),('VG',5);";
}

}  // namespace korvan_test

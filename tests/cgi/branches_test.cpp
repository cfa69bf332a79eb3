// The two branches: which page each one hands the request to.
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/plain_client_site.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

const std::string kModelPage = "<form action=\"/cgi-bin/korvan.exe/GetVariant\" method=\"POST\">";
const std::string kVariantPage = "<form action=\"/cgi-bin/korvan.exe/CheckIfAdjustments\" method=\"POST\">";
const std::string kMileagePage = "<form action=\"/cgi-bin/korvan.exe/TradeRetail\" method=\"POST\">";
const std::string kEstimatePage = "<form>";

class Branches : public PlainClientSite {};

TEST_P(Branches, OnlyTypeCodeCGoesFromTheMakeStraightToTheVariants) {
  struct Case {
    std::string type_code, page;
  } cases[] = {{"C", kVariantPage}, {"c", kModelPage}, {"+C", kModelPage}, {"", kModelPage}, {"A", kModelPage}};
  for (const Case& c : cases) {
    CgiResult r = site_->Run({"/CheckIfModel", "", "make=Kestrel&RegYear=" + YearsAgo(3) +
                                                      "&Company_Name=Plain&Veh_Type=MOTORCYCLES&VehicleType=" + c.type_code});
    EXPECT_EQ(FormLine(r), c.page) << "'" << c.type_code << "'";
  }
}

TEST_P(Branches, MileageIsAskedForVehiclesYoungerThanTenYearsButMotorcycles) {
  // The latest value year is the current year.
  struct Case {
    std::string type_code, year, page;
  } cases[] = {
      {"A", YearsAgo(9), kMileagePage},
      {"A", YearsAgo(10), kEstimatePage},
      {"M", YearsAgo(0), kMileagePage},
      {"A", "+" + YearsAgo(5) + "+", kMileagePage},  // blanks around the year are removed
      {"C", YearsAgo(1), kEstimatePage},
      {"C", "word", kEstimatePage},
  };
  for (const Case& c : cases) {
    CgiResult r = site_->Run({"/CheckIfAdjustments", "", "variant=Aero+1.6+GL&Company_Name=Plain&VehicleType=" + c.type_code +
                                                            "&RegYear=" + c.year + "&make=Arven&Model=Aero"});
    EXPECT_EQ(FormLine(r), c.page) << c.type_code << " " << c.year;
  }
}

TEST_P(Branches, AYearOrLatestValueYearThatIsNoNumberEndsTheRequest) {
  EXPECT_EQ(site_->Run({"/CheckIfAdjustments", "", "Company_Name=Plain&VehicleType=A&RegYear=word"}).output,
            ErrorOutput("&#39;word&#39; is not a valid integer value", "/CheckIfAdjustments"));
  site_->Sql("DELETE FROM VehicleValue;");
  EXPECT_EQ(site_->Run({"/CheckIfAdjustments", "", "Company_Name=Plain&VehicleType=A&RegYear=2005"}).output,
            ErrorOutput("&#39;&#39; is not a valid integer value", "/CheckIfAdjustments"));
  EXPECT_EQ(FormLine(site_->Run({"/CheckIfAdjustments", "", "Company_Name=Plain&VehicleType=C&RegYear=2005"})), kEstimatePage);
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, Branches, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test

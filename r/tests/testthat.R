library(testthat)
library(cxeval)
test_check("cxeval")

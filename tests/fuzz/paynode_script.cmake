# Payment-component scripts of any bytes through the component's classes.
vkr_fuzz(fuzz_paynode_script SOURCES paynode_script_fuzz.cpp LIBS vkrpaynode)

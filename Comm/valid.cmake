# Record validators of purchase, sale, used-car, court-auction and
# traveller-refund records.
target_sources(Comm PRIVATE VKRWU201.cpp VKRWU201.h VKRWU201Steps.h VKRWU201Purchase.cpp VKRWU201Sale.cpp)

# Certificate-card signing through the PKI client, and the card helpers of the
# common unit.
target_sources(Comm PRIVATE
  TAXVORTAKSECURITYCLIENTLib.cpp TAXVORTAKSECURITYCLIENTLib.h
  VkrCommonCard.cpp VkrCommonCard.h)
target_link_libraries(Comm PUBLIC vkrcom)

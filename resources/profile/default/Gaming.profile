<Profile Name="Gaming">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQeltDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="SpeakersQuarter" DataFlow="Out">
    <ApoEffect Name="SpeakerQuarterEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuarterQeltDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQeltDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headset" DataFlow="Out">
    <ApoEffect Name="HeadsetEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadsetQeltDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="SPDIF" DataFlow="Out">
    <ApoEffect Name="SPDIFOutEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>

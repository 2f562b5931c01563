// The room each mode's signal takes on the band, as the station's mode table gives it.

const WIDTH_HZ = {
  BPSK31: 60, QPSK31: 60, BPSK63: 120, QPSK63: 120, BPSK125: 240, QPSK125: 240, CW: 50,
};

export function modeWidthHz(mode) {
  return WIDTH_HZ[String(mode).toUpperCase()] ?? 60;
}

// Resource and control numbers of the Direct3D settings dialog, shared by the
// library's resource script and the dialog code (plain defines: the resource
// compiler reads this file too).
#pragma once

#define QKL_DLG_SETTINGS 144

#define QKL_IDC_DEVICE 1000
#define QKL_IDC_ADAPTER 1002
#define QKL_IDC_ADAPTER_FORMAT 1003
#define QKL_IDC_RESOLUTION 1004
#define QKL_IDC_MULTISAMPLE_TYPE 1005
#define QKL_IDC_REFRESH_RATE 1006
#define QKL_IDC_BACK_BUFFER_FORMAT 1007
#define QKL_IDC_DEPTH_STENCIL 1008
#define QKL_IDC_VERTEX_PROCESSING 1009
#define QKL_IDC_PRESENT_INTERVAL 1010
#define QKL_IDC_MULTISAMPLE_QUALITY 1011
#define QKL_IDC_WINDOWED 1016
#define QKL_IDC_FULLSCREEN 1018

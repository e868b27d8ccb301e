// Texts of the sign-in alerts (Vietnamese only, as every sign-in alert).

function messageOf(error: unknown): string {
  if (typeof error === 'object' && error !== null) {
    const { message } = error as { message?: unknown };
    if (typeof message === 'string' && message !== '') return message;
  }
  return '';
}

function codeOf(error: unknown): string {
  if (typeof error === 'object' && error !== null) {
    const { code } = error as { code?: unknown };
    if (typeof code === 'string' && code !== '') return code;
  }
  return '';
}

const POPUP_ALERTS: Readonly<Record<string, string>> = {
  'auth/configuration-not-found': '❌ Firebase chưa được cấu hình Google Authentication.',
  'auth/popup-blocked': 'Popup bị chặn. Vui lòng cho phép popup và thử lại.',
  'auth/popup-closed-by-user': 'Đăng nhập bị hủy.',
  'auth/cancelled-popup-request': 'Đăng nhập bị hủy.',
  'auth/unauthorized-domain': 'Domain không được ủy quyền trong Firebase Console.',
};

/** The alert for a failed popup sign-in, chosen by the error's code. */
export function popupFailureAlert(error: unknown): string {
  const code = codeOf(error);
  const message = messageOf(error);
  if (code !== '') return POPUP_ALERTS[code] ?? `Lỗi: ${code} \u2014 ${message}`;
  return `Lỗi: ${message !== '' ? message : String(error)}`;
}

/** Second paragraph of the failed-command alert: where the permission to open URLs is granted. */
export const OPEN_COMMAND_HINT =
  'Vui lòng kiểm tra capability của ứng dụng có cấp quyền "shell:allow-open" (mở liên kết bằng trình duyệt hệ thống).';

/**
 * The alert for a failed `open_google_auth`: a command's plain-text rejection
 * is shown as it is, an error by its message.
 */
export function openCommandFailureAlert(error: unknown): string {
  const detail = typeof error === 'string' ? error : messageOf(error) || String(error);
  return `Lỗi mở trình duyệt:\n${detail}\n\n${OPEN_COMMAND_HINT}`;
}

/** What a failed credential sign-in reports: the message, else the code, else the text. */
export function credentialFailureText(error: unknown): string {
  return messageOf(error) || codeOf(error) || String(error);
}

/** The alert for a failed desktop credential sign-in. */
export function credentialFailureAlert(message: string): string {
  return `Đăng nhập thất bại!\n\nLỗi: ${message}\n\nVui lòng thử lại.`;
}

export const CAPACITOR_ALERT = 'Đăng nhập thất bại: Capacitor not available';

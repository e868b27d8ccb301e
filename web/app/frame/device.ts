// Which player a device gets: touch devices get the touch-device player.

const TOUCH_USER_AGENT = /Android|iPhone|iPad|iPod|webOS|BlackBerry|IEMobile|Opera Mini/i;

export function isTouchDevice(maxTouchPoints: number, userAgent: string): boolean {
  return maxTouchPoints > 1 || TOUCH_USER_AGENT.test(userAgent);
}

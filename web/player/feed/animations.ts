// The four animations of the feed screen, defined once by `DesktopPlayer`
// (the TikTok video feed uses "videoIconPop" too).
export const FEED_KEYFRAMES = `
@keyframes vinylSpin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }
@keyframes soundBar { from { opacity: 0.5; } to { opacity: 1; transform: scaleY(1.3); } }
@keyframes ambientPulse { 0%, 100% { opacity: 0.5; transform: scale(1); } 50% { opacity: 1; transform: scale(1.04); } }
@keyframes videoIconPop { 0% { opacity: 1; transform: scale(0.6); } 40% { opacity: 1; transform: scale(1.15); } 70% { opacity: 1; transform: scale(0.95); } 100% { opacity: 0; transform: scale(1); } }
`;

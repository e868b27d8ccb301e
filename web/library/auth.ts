'use client';
// What the sidebar reads of the signed-in state.
// TODO(sign-in): the app's auth provider replaces this once it lands.
export interface SidebarUser {
  uid: string;
}

export function useSidebarAuth(): { user: SidebarUser | null; signIn: () => Promise<void> } {
  return { user: null, signIn: async () => {} };
}

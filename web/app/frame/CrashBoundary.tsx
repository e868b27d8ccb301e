'use client';

import { Component, type ReactNode } from 'react';

/** Text of a caught error: "Name: message" for error objects. */
export function describeError(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

interface CrashBoundaryState {
  errorText: string | null;
}

/**
 * Catches errors thrown while rendering its children or running their effects
 * and replaces the whole page with a black overlay showing the error. Only a
 * reload leaves it. (Error boundaries can only be written as classes.)
 */
export class CrashBoundary extends Component<{ children: ReactNode }, CrashBoundaryState> {
  state: CrashBoundaryState = { errorText: null };

  static getDerivedStateFromError(error: unknown): CrashBoundaryState {
    return { errorText: describeError(error) };
  }

  render() {
    const { errorText } = this.state;
    if (errorText === null) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed',
          inset: 0,
          zIndex: 99999,
          background: '#000',
          color: '#ff4444',
          padding: 24,
          fontFamily: 'monospace',
          fontSize: 13,
          whiteSpace: 'pre-wrap',
          overflow: 'auto',
        }}
      >
        <b>🔴 RUNTIME CRASH (DEBUG)</b>
        <br />
        <br />
        {errorText}
      </div>
    );
  }
}

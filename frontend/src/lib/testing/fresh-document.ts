// Unit-test files share their worker's document with the files run before
// them. Each starts from what a page starts with: an empty body, empty
// storage, real timers and no shell bridge left by a fake shell.
import { beforeAll, vi } from 'vitest';

beforeAll(() => {
	vi.useRealTimers();
	// A file may ask for plain Node instead (`@vitest-environment node`).
	if (typeof document === 'undefined') return;
	document.body.replaceChildren();
	localStorage.clear();
	sessionStorage.clear();
	const bridge = Object.getOwnPropertyDescriptor(window, '__QUILO_IPC__');
	if (bridge?.configurable) delete window.__QUILO_IPC__;
	delete window.__QUILO_FAKE__;
});

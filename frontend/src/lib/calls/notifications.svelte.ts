// Desktop notifications for what arrives while the app is in the background:
// wanted unless the user switched them off, shown only inside the desktop
// shell and only when the page is hidden or its window is not focused.
import { inShell } from '$lib/frame/platform';
import {
	isPermissionGranted,
	requestPermission,
	sendNotification
} from '$lib/shell/plugins/notification';

const KEY = 'quilo:desktop-notifications';

export interface NotifierDeps {
	inShell: () => boolean;
	storage: () => Pick<Storage, 'getItem' | 'setItem'> | undefined;
	background: () => boolean;
	webPermission: () => NotificationPermission | 'unsupported';
	isPermissionGranted: () => Promise<boolean>;
	requestPermission: () => Promise<string>;
	notify: (options: { title: string; body?: string }) => Promise<void>;
}

export class DesktopNotifications {
	on: boolean = $state(true);

	constructor(private readonly deps: NotifierDeps) {
		try {
			this.on = deps.storage()?.getItem(KEY) !== 'off';
		} catch {
			this.on = true;
		}
	}

	set(on: boolean): void {
		this.on = on;
		try {
			this.deps.storage()?.setItem(KEY, on ? 'on' : 'off');
		} catch {
			// Not remembered: the choice lasts for the page's life.
		}
		if (on) void this.allowed(true);
	}

	async allowed(ask = false): Promise<boolean> {
		if (!this.deps.inShell()) return false;
		try {
			const web = this.deps.webPermission();
			let granted = web === 'granted';
			if (!granted && web !== 'denied') granted = await this.deps.isPermissionGranted();
			if (!granted && ask) granted = (await this.deps.requestPermission()) === 'granted';
			return granted;
		} catch (error) {
			console.warn('Desktop notification failed', error);
			return false;
		}
	}

	async send(title: string, body: string): Promise<void> {
		if (!this.on || !this.deps.inShell() || !this.deps.background()) return;
		try {
			if (await this.allowed(true)) await this.deps.notify({ title, body });
		} catch (error) {
			console.warn('Desktop notification failed', error);
		}
	}
}

export const desktopNotifications = new DesktopNotifications({
	inShell,
	storage: () => globalThis.localStorage,
	background: () => document.visibilityState === 'hidden' || !document.hasFocus(),
	webPermission: () =>
		typeof Notification === 'undefined' ? 'unsupported' : Notification.permission,
	isPermissionGranted,
	requestPermission,
	notify: sendNotification
});

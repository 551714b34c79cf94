// The console's page-wide stores, over the staff's API: the parked entries and
// the Today recap. Screens import them from here; tests build their own.
import { desktopNotifications } from '$lib/calls/notifications.svelte';
import { adminApi } from '$lib/frame/services.svelte';
import { texts } from '$lib/texts';
import { ParkedStore } from './parked-store.svelte';
import { TodayStore } from './today-store.svelte';

export const parkedStore = new ParkedStore({
	waitingParked: () => adminApi.waitingParked(),
	park: (company, ref, parked) => adminApi.park(company, ref, parked)
});

export const todayStore = new TodayStore({
	api: { today: () => adminApi.today(), todayDone: (key) => adminApi.todayDone(key) },
	storage: () => globalThis.localStorage,
	notify: (title, body) => void desktopNotifications.send(title, body),
	texts: () => texts.t.today
});

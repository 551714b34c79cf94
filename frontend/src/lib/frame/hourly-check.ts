// The app's hourly update check: an offer shows as a toast with "Install";
// the install's progress and failure show as toasts too.
import { toast } from 'svelte-sonner';
import { texts } from '$lib/texts';
import { HourlyCheck, shellUpdater } from './updater';

const HOUR_MS = 3_600_000;

export function startHourlyCheck(): void {
	const check = new HourlyCheck({
		updater: shellUpdater,
		announce: (version, install) =>
			toast(texts.t.startup.updateReady(version), {
				duration: Number.POSITIVE_INFINITY,
				action: { label: texts.t.startup.updateInstall, onClick: () => void install() }
			}),
		installing: (version) => {
			const id = toast.loading(texts.t.startup.updating(version));
			return { fail: (message) => void toast.error(texts.t.startup.updateFailed(message), { id }) };
		}
	});
	setInterval(() => void check.run(), HOUR_MS);
}

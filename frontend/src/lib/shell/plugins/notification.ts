// The notification plug-in: the desktop's notifications.
import { invoke } from '../invoke';

export type Permission = 'granted' | 'denied';

export const isPermissionGranted = () =>
	invoke<boolean>('plugin:notification|is_permission_granted');

export const requestPermission = () => invoke<Permission>('plugin:notification|request_permission');

export const sendNotification = async (options: { title: string; body?: string }) =>
	void (await invoke('plugin:notification|notify', { options }));
